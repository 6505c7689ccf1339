// The scroll view: its layout of clip view, scrollers, rulers, auxiliary
// views and client by the appearance's metrics (16 in the simple
// appearance), border and indicators, by-name edits and its binary archive.
#include "KTViewTestSupport.h"
#include "Support/KTGeometryTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#define EXPECT_RECT(actual, x, y, w, h) EXPECT_EQ(describe(actual), describe(KTMakeRect(x, y, w, h)))

KTRef<KTView> viewOfSize(float width, float height)
{
    KTRef<KTView> view = make<KTView>();
    view->setFrame(KTMakeRect(0, 0, width, height));
    return view;
}

// The simple appearance, recording where the invalid indicator is drawn.
class TestIndicatorAppearance : public KTAppearance {
    KT_DECLARE_CLASS(TestIndicatorAppearance)
public:
    KTString* getIdentifier() override { return KTSTR("TestIndicatorAppearance"); }
    void drawInvalidIndicator(KTGraphicsContext* context, KTControlType type, _KTRect rect) override
    {
        drawn.push_back({type, rect});
        KTAppearance::drawInvalidIndicator(context, type, rect);
    }
    struct Drawn {
        KTControlType type;
        _KTRect rect;
    };
    std::vector<Drawn> drawn;
};
KT_IMPLEMENT_CLASS(TestIndicatorAppearance, KTAppearance)

// The simple appearance made current for the length of a test.
class ScrollViewTest : public ViewTest {
protected:
    KTRef<TestIndicatorAppearance> appearance = make<TestIndicatorAppearance>();
    KTRef<KTScrollView> scroll = make<KTScrollView>();

    void SetUp() override
    {
        _KTAppearanceResetRegistry();
        KTAppearance::registerAppearance(appearance.get());
        KTAppearance::setCurrentAppearance(appearance.get());
        scroll->tile();
    }
    void TearDown() override { _KTAppearanceResetRegistry(); }
};

TEST_F(ScrollViewTest, ANewScrollViewIsFilledByItsClipView)
{
    EXPECT_RECT(scroll->getFrame(), 0, 0, 200, 200);
    ASSERT_NE(scroll->getClipView(), nullptr);
    EXPECT_EQ(scroll->getClipView()->getSuperview(), scroll.get());
    EXPECT_RECT(scroll->getClipView()->getFrame(), 0, 0, 200, 200);
    EXPECT_FALSE(scroll->hasVerticalScroller());
    EXPECT_FALSE(scroll->hasHorizontalScroller());
    EXPECT_FALSE(scroll->isBordered());
    EXPECT_FALSE(scroll->getClipView()->maintainsVerticalScrollerGeometry());
    EXPECT_FALSE(scroll->getClipView()->maintainsHorizontalRulerGeometry());
}

TEST_F(ScrollViewTest, ScrollersTakeTheirRowAndColumn)
{
    struct Case {
        bool horizontal, vertical, keepsSpace;
        _KTRect clip, horizontalFrame, verticalFrame;
    } cases[] = {
        {true, true, false, {0, 0, 184, 184}, {0, 184, 184, 16}, {184, 0, 16, 200}},
        {true, true, true, {0, 0, 184, 184}, {0, 184, 184, 16}, {184, 0, 16, 184}},
        // resize-button space with one scroller keeps the corner free
        {true, false, true, {0, 0, 200, 184}, {0, 184, 184, 16}, {}},
        {false, true, true, {0, 0, 184, 200}, {}, {184, 0, 16, 184}},
        {true, false, false, {0, 0, 200, 184}, {0, 184, 200, 16}, {}},
    };
    for (const Case& c : cases) {
        KTRef<KTScrollView> view = make<KTScrollView>();
        view->setKeepsSpaceForWindowResizeButton(c.keepsSpace);
        view->setHasHorizontalScroller(c.horizontal);
        view->setHasVerticalScroller(c.vertical);
        SCOPED_TRACE(describe(c.clip) + (c.keepsSpace ? " keeping space" : ""));
        EXPECT_EQ(describe(view->getClipView()->getFrame()), describe(c.clip));
        if (c.horizontal) {
            EXPECT_EQ(describe(view->getHorizontalScroller()->getFrame()), describe(c.horizontalFrame));
        }
        if (c.vertical) {
            EXPECT_EQ(describe(view->getVerticalScroller()->getFrame()), describe(c.verticalFrame));
            EXPECT_EQ(view->getVerticalScroller()->getClipView(), view->getClipView());
            EXPECT_EQ(view->getClipView()->getVerticalScroller(), view->getVerticalScroller());
        }
    }
}

TEST_F(ScrollViewTest, AScrollerPlacedElsewhereIsSetButTakesNoRoom)
{
    scroll->setHasVerticalScroller(true);
    scroll->setHasVerticalScroller(true);
    EXPECT_EQ(scroll->getSubviews()->getCount(), 2);
    KTRef<KTScroller> scroller = KTRef<KTScroller>::retain(scroll->getVerticalScroller());
    KTRef<KTView> elsewhere = make<KTView>();
    scroller->moveToSuperview(elsewhere.get());
    scroll->tile();
    EXPECT_RECT(scroll->getClipView()->getFrame(), 0, 0, 200, 200);
    // Given up, it stays where the caller put it and no longer scrolls.
    scroll->setHasVerticalScroller(false);
    EXPECT_EQ(scroller->getSuperview(), elsewhere.get());
    EXPECT_EQ(scroller->getClipView(), nullptr);
    EXPECT_EQ(scroll->getClipView()->getVerticalScroller(), nullptr);
}

TEST_F(ScrollViewTest, AnAuxiliaryViewShowsOnlyWhileTheScrollerKeepsMoreThan45Units)
{
    struct Case {
        float rowWidth;
        bool shown;
    } cases[] = {{75, false}, {76, true}};
    for (const Case& c : cases) {
        for (bool left : {true, false}) {
            KTRef<KTScrollView> view = make<KTScrollView>();
            view->setFrame(KTMakeRect(0, 0, c.rowWidth, 100));
            view->setHasHorizontalScroller(true);
            KTRef<KTView> auxiliary = viewOfSize(30, 10);
            if (left)
                view->setHorizontalLeftAuxiliaryView(auxiliary.get());
            else
                view->setHorizontalRightAuxiliaryView(auxiliary.get());
            SCOPED_TRACE(std::to_string(int(c.rowWidth)) + (left ? " left" : " right"));
            EXPECT_EQ(auxiliary->getSuperview(), view.get());
            if (c.shown) {
                EXPECT_RECT(auxiliary->getFrame(), left ? 0 : 46, 84, 30, 16);
                EXPECT_RECT(view->getHorizontalScroller()->getFrame(), left ? 30 : 0, 84, 46, 16);
            } else {
                EXPECT_RECT(auxiliary->getFrame(), -60, -20, 30, 10); // out of sight
                EXPECT_RECT(view->getHorizontalScroller()->getFrame(), 0, 84, c.rowWidth, 16);
            }
        }
    }
    // The vertical column likewise.
    scroll->setFrame(KTMakeRect(0, 0, 100, 120));
    scroll->setHasVerticalScroller(true);
    KTRef<KTView> top = viewOfSize(10, 30);
    KTRef<KTView> bottom = viewOfSize(10, 50);
    scroll->setVerticalTopAuxiliaryView(top.get());
    scroll->setVerticalBottomAuxiliaryView(bottom.get());
    EXPECT_RECT(top->getFrame(), 84, 0, 16, 30);
    EXPECT_RECT(bottom->getFrame(), -20, -100, 10, 50); // 90 left is not more than 95
    EXPECT_RECT(scroll->getVerticalScroller()->getFrame(), 84, 30, 16, 90);
}

TEST_F(ScrollViewTest, RulersSitAboveAndLeftOfTheClipViewAndTheCornerBetweenThem)
{
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    KTRef<KTView> corner = viewOfSize(5, 5);
    scroll->setRulerAuxiliaryView(corner.get());
    EXPECT_RECT(corner->getFrame(), -10, -10, 5, 5); // no rulers yet
    KTRef<KTRulerView> horizontal = make<KTRulerView>();
    KTRef<KTRulerView> vertical = make<KTRulerView>();
    scroll->setHorizontalRulerView(horizontal.get());
    scroll->setVerticalRulerView(vertical.get());
    scroll->setDocumentView(viewOfSize(1000, 1000).get());
    EXPECT_EQ(scroll->getHorizontalRulerView(), horizontal.get());
    EXPECT_EQ(scroll->getVerticalRulerView(), vertical.get());
    KTClipView* clip = scroll->getClipView();
    EXPECT_RECT(horizontal->getEnclosingClipView()->getFrame(), 15, 0, 169, 15);
    EXPECT_RECT(vertical->getEnclosingClipView()->getFrame(), 0, 15, 15, 169);
    EXPECT_RECT(corner->getFrame(), 0, 0, 15, 15);
    EXPECT_RECT(clip->getFrame(), 15, 15, 169, 169);
    EXPECT_EQ(clip->getHorizontalRulerView(), horizontal.get());
    EXPECT_EQ(horizontal->getDocumentView(), scroll->getDocumentView());
    EXPECT_TRUE(horizontal->isHorizontalRuler());
    EXPECT_TRUE(vertical->isVerticalRuler());

    // The rulers follow the clip view.
    clip->scrollToOffset(KTMakePoint(40, 70));
    EXPECT_EQ(horizontal->getFrame().x, -40);
    EXPECT_EQ(vertical->getFrame().y, -70);
    // Removing a ruler takes its clip view out.
    scroll->setHorizontalRulerView(nullptr);
    EXPECT_EQ(scroll->getHorizontalRulerView(), nullptr);
    EXPECT_EQ(clip->getHorizontalRulerView(), nullptr);
    EXPECT_RECT(clip->getFrame(), 15, 0, 169, 184);
}

TEST_F(ScrollViewTest, AHorizontalClientSitsBetweenTheRulerAndTheDocument)
{
    KTRef<KTClipView> client = make<KTClipView>();
    client->setEnclosingFrame(KTMakeRect(0, 0, 50, 20));
    client->setDocumentView(viewOfSize(100, 20).get());
    KTRef<KTRulerView> clientRuler = make<KTRulerView>();
    client->setVerticalRulerView(clientRuler.get());
    KTRef<KTRulerView> vertical = make<KTRulerView>();
    scroll->setVerticalRulerView(vertical.get());
    scroll->setHorizontalClient(client.get());
    scroll->setDocumentView(viewOfSize(1000, 1000).get());
    EXPECT_EQ(client->getSuperview(), scroll.get());
    EXPECT_EQ(client->getMasterClipView(), scroll->getClipView());
    EXPECT_RECT(client->getFrame(), 15, 0, 185, 20);
    EXPECT_RECT(scroll->getClipView()->getFrame(), 15, 20, 185, 180);
    // The client's ruler continues the ruler column at the client's height.
    ASSERT_NE(clientRuler->getEnclosingClipView(), nullptr);
    EXPECT_EQ(clientRuler->getEnclosingClipView()->getSuperview(), scroll.get());
    EXPECT_RECT(clientRuler->getEnclosingClipView()->getFrame(), 0, 0, 15, 20);
    EXPECT_RECT(vertical->getEnclosingClipView()->getFrame(), 0, 20, 15, 180);
    scroll->getClipView()->scrollToOffset(KTMakePoint(300, 10));
    EXPECT_EQ(client->getDocumentViewOffset().x, 300);

    scroll->setHorizontalClient(nullptr);
    EXPECT_EQ(client->getSuperview(), nullptr);
    EXPECT_EQ(clientRuler->getEnclosingClipView()->getSuperview(), nullptr);
    EXPECT_RECT(scroll->getClipView()->getFrame(), 15, 0, 185, 200);
}

TEST_F(ScrollViewTest, VerticalClientsAreRefused)
{
    KTRef<KTClipView> client = make<KTClipView>();
    KTException* exception = KTCatchException([&] { scroll->setVerticalClient(client.get()); });
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->getName()->getCString(), "KTNotImplementedException");
    EXPECT_EQ(scroll->getVerticalClient(), nullptr);
    EXPECT_EQ(client->getSuperview(), nullptr);
}

TEST_F(ScrollViewTest, BorderedKeepsAStyleAlreadySet)
{
    scroll->setBorderStyle(6);
    scroll->setBordered(true);
    EXPECT_EQ(scroll->getBorderStyle(), 6);
    scroll->setBordered(false);
    EXPECT_EQ(scroll->getBorderStyle(), 0);
    scroll->setBordered(true);
    EXPECT_EQ(scroll->getBorderStyle(), 2);
    // The simple appearance's style 2 is one unit wide on every side.
    EXPECT_RECT(scroll->getClipView()->getFrame(), 1, 1, 198, 198);
}

TEST_F(ScrollViewTest, TheInvalidIndicatorKeepsItsFirstInformationAndDrawsOverTheVisibleRectangle)
{
    KTRef<KTWindow> window = makeWindow();
    window->setContentSize(KTMakeSize(300, 300));
    window->orderFront();
    scroll->setFrame(KTMakeRect(30, 40, 200, 150));
    window->addView(scroll.get());
    window->getRootView()->displayIfNeeded();
    EXPECT_TRUE(appearance->drawn.empty());

    KTDictionary* first = KTDictionary::createWithObjectsAndKeys(KTSTR("first"), KTSTR("description"), nullptr);
    KTDictionary* second = KTDictionary::createWithObjectsAndKeys(KTSTR("second"), KTSTR("description"), nullptr);
    scroll->setInvalidIndicator(true, first);
    scroll->setInvalidIndicator(true, second);
    EXPECT_EQ(scroll->getInvalidIndicatorInfo(), first);
    window->getRootView()->displayIfNeeded();
    ASSERT_FALSE(appearance->drawn.empty());
    EXPECT_EQ(appearance->drawn.back().type, KTControlTypeTextField);
    EXPECT_RECT(appearance->drawn.back().rect, 0, 0, 200, 150);

    // Switched off: the enlarged bounds are drawn again, without it.
    appearance->drawn.clear();
    scroll->setInvalidIndicator(false, nullptr);
    ASSERT_GT(window->getRootView()->getInvalidRects()->getCount(), 0);
    const _KTRect invalid = *static_cast<_KTRect*>(window->getRootView()->getInvalidRects()->getElementAtIndex(0));
    EXPECT_RECT(invalid, 26, 36, 208, 158);
    window->getRootView()->displayIfNeeded();
    EXPECT_TRUE(appearance->drawn.empty());
    window->close();
}

TEST_F(ScrollViewTest, TheDesignersEditsWorkByName)
{
    scroll->_editHasVerticalScroller(true);
    EXPECT_TRUE(scroll->invokeMethodWithArguments("hasVerticalScroller", nullptr));
    EXPECT_FALSE(scroll->invokeMethodWithArguments("hasHorizontalScroller", nullptr));
    scroll->_editBorderStyle(1);
    EXPECT_EQ(scroll->getBorderStyle(), 1);
    scroll->_editKeepsSpaceForWindowResizeButton(true);
    EXPECT_TRUE(scroll->keepsSpaceForWindowResizeButton());
    EXPECT_RECT(scroll->getVerticalScroller()->getFrame(), 183, 1, 16, 182);
}

TEST_F(ScrollViewTest, ABinaryArchiveKeepsThePiecesAndSettingsButNotTheInvalidIndicator)
{
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    scroll->setHorizontalRulerView(make<KTRulerView>().get());
    scroll->setVerticalRulerView(make<KTRulerView>().get());
    scroll->setRulerAuxiliaryView(viewOfSize(5, 5).get());
    scroll->setHorizontalLeftAuxiliaryView(viewOfSize(10, 10).get());
    scroll->setHorizontalRightAuxiliaryView(viewOfSize(10, 10).get());
    scroll->setVerticalTopAuxiliaryView(viewOfSize(10, 10).get());
    scroll->setVerticalBottomAuxiliaryView(viewOfSize(10, 10).get());
    KTRef<KTClipView> client = make<KTClipView>();
    client->setEnclosingFrame(KTMakeRect(0, 0, 50, 20));
    scroll->setHorizontalClient(client.get());
    scroll->setBorderStyle(6);
    scroll->setKeepsSpaceForWindowResizeButton(true);
    scroll->setShowsFocusIndicator(true);
    scroll->setInvalidIndicator(true, nullptr);

    KTRef<KTArchiver> archiver = make<KTArchiver>();
    KTData* data = archiver->getDataForRootObject(scroll.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = make<KTUnarchiver>();
    auto* copy = KTCast<KTScrollView>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(copy, nullptr);
    KTRef<KTScrollView> keep = KTRef<KTScrollView>::retain(copy);
    ASSERT_NE(copy->getClipView(), nullptr);
    EXPECT_EQ(copy->getClipView()->getSuperview(), copy);
    const KTView* pieces[] = {copy->getHorizontalScroller(), copy->getVerticalScroller(), copy->getHorizontalRulerView(),
        copy->getVerticalRulerView(), copy->getHorizontalClient(), copy->getRulerAuxiliaryView(),
        copy->getHorizontalLeftAuxiliaryView(), copy->getHorizontalRightAuxiliaryView(), copy->getVerticalTopAuxiliaryView(),
        copy->getVerticalBottomAuxiliaryView()};
    for (const KTView* piece : pieces)
        EXPECT_NE(piece, nullptr);
    EXPECT_EQ(copy->getVerticalClient(), nullptr);
    EXPECT_EQ(copy->getHorizontalScroller()->getSuperview(), copy);
    EXPECT_EQ(copy->getBorderStyle(), 6);
    EXPECT_TRUE(copy->keepsSpaceForWindowResizeButton());
    EXPECT_TRUE(copy->showsFocusIndicator());
    EXPECT_FALSE(copy->showsInvalidIndicator());
    // The pieces are linked again: the copy scrolls with its rulers.
    KTClipView* clip = copy->getClipView();
    EXPECT_EQ(clip->getHorizontalRulerView(), copy->getHorizontalRulerView());
    EXPECT_EQ(clip->getVerticalScroller(), copy->getVerticalScroller());
    EXPECT_EQ(copy->getVerticalScroller()->getClipView(), clip);
    EXPECT_EQ(clip->getHorizontalClient(), copy->getHorizontalClient());
    EXPECT_EQ(copy->getHorizontalRulerView()->getClipView(), clip);
    copy->setDocumentView(viewOfSize(1000, 1000).get());
    clip->scrollToOffset(KTMakePoint(40, 70));
    EXPECT_EQ(copy->getHorizontalRulerView()->getFrame().x, -40);
    EXPECT_EQ(copy->getVerticalRulerView()->getFrame().y, -70);
}

} // namespace
