// The ruler view: its clip view, document and axis, and the base drawing
// probed on a headless window's surface.
#include "KTViewTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGrey = 0xFFAAAAAAu; // 0.666 of full intensity

class RulerViewTest : public ViewTest {
protected:
    KTRef<KTWindow> window;
    KTRef<KTClipView> clip;
    KTRef<KTRulerView> ruler = KTRef<KTRulerView>::adopt(KTNewObject<KTRulerView>());

    // A clip view at (20, 30) with enclosing frame 400 x 200 whose
    // horizontal or vertical ruler this is.
    void open(bool horizontal)
    {
        window = makeWindow();
        window->setContentSize(KTMakeSize(500, 300));
        window->orderFront();
        clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        window->addView(clip.get());
        clip->setEnclosingFrame(KTMakeRect(20, 30, 400, 200));
        if (horizontal)
            clip->setHorizontalRulerView(ruler.get());
        else
            clip->setVerticalRulerView(ruler.get());
        window->getRootView()->displayIfNeeded();
    }
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    // The columns at which a row of the window is black, from x0 on.
    std::vector<int> blackColumns(int y, int x0, int x1)
    {
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x)
            if (pixel(x, y) == kBlack)
                columns.push_back(x);
        return columns;
    }
};

TEST_F(RulerViewTest, AHorizontalRulerDrawsTwentyStepsOfTicksOnGrey)
{
    open(true);
    ASSERT_EQ(ruler->getFrame().width, 400);
    ASSERT_EQ(ruler->getFrame().height, 15);
    EXPECT_TRUE(ruler->isHorizontalRuler());
    EXPECT_FALSE(ruler->isVerticalRuler());
    // Ticks at x - 1 (cut off by the ruler's clip view), x + 19, ..., x + 399.
    std::vector<int> expected;
    for (int t = 19; t < 400; t += 20)
        expected.push_back(20 + t);
    EXPECT_EQ(blackColumns(30 + 10, 0, 500), expected);
    EXPECT_EQ(blackColumns(30 + 7, 0, 500), std::vector<int>{}); // above the ticks' start
    // The base line two units above the bottom (its two end pixels only half
    // covered); grey elsewhere.
    EXPECT_EQ(blackColumns(30 + 13, 20, 420).size(), 398u);
    EXPECT_EQ(pixel(21, 30 + 13), kBlack);
    EXPECT_EQ(pixel(418, 30 + 13), kBlack);
    EXPECT_EQ(pixel(25, 30 + 14), kGrey);
    EXPECT_EQ(pixel(25, 30 + 5), kGrey);
}

TEST_F(RulerViewTest, AnIndentBeyondTheLengthDrawsTheBaseLineOnly)
{
    ruler->setIndent(500);
    open(true);
    EXPECT_TRUE(blackColumns(30 + 10, 0, 500).empty());
    EXPECT_EQ(blackColumns(30 + 13, 20, 420).size(), 398u);
}

TEST_F(RulerViewTest, AVerticalRulerDrawsAlongItsHeight)
{
    open(false);
    ASSERT_EQ(ruler->getFrame().width, 15);
    EXPECT_TRUE(ruler->isVerticalRuler());
    // Base line at x + w - 2, ticks every 10 units of the 200 high ruler.
    int black = 0;
    for (int y = 30; y < 230; ++y)
        black += pixel(20 + 10, y) == kBlack;
    EXPECT_EQ(black, 20);
    EXPECT_EQ(pixel(20 + 10, 30 + 9), kBlack);
    EXPECT_EQ(pixel(20 + 13, 30 + 100), kBlack);
    EXPECT_EQ(pixel(20 + 5, 30 + 9), kGrey);
}

TEST_F(RulerViewTest, TheRulerFindsItsClipViewAndDocument)
{
    // Outside any clip view there is none, and the axis cannot be told.
    EXPECT_EQ(ruler->getClipView(), nullptr);
    EXPECT_EQ(ruler->getDocumentView(), nullptr);
    KTException* exception = KTCatchException([&] { ruler->isHorizontalRuler(); });
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("getClipView()"), std::string::npos);

    // In a scroll view the clip view's document answers; a ruler whose own
    // clip view follows none falls back to the scroll view's document.
    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    KTRef<KTView> document = KTRef<KTView>::adopt(KTNewObject<KTView>());
    scroll->setDocumentView(document.get());
    scroll->setHorizontalRulerView(ruler.get());
    EXPECT_EQ(ruler->getClipView(), scroll->getClipView());
    EXPECT_EQ(ruler->getDocumentView(), document.get());

    KTRef<KTRulerView> loose = KTRef<KTRulerView>::adopt(KTNewObject<KTRulerView>());
    KTRef<KTClipView> holder = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    holder->setDocumentView(loose.get());
    scroll->addSubview(holder.get());
    EXPECT_EQ(loose->getClipView(), nullptr);
    EXPECT_EQ(loose->getDocumentView(), document.get());
}

TEST_F(RulerViewTest, ANewRulerIsASquareOfItsWidth)
{
    EXPECT_EQ(ruler->getFrame().width, 15);
    EXPECT_EQ(ruler->getFrame().height, 15);
    EXPECT_EQ(ruler->getRulerWidth(), 15);
}

} // namespace
