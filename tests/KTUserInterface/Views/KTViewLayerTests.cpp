// View layers: their defaults, overview pictures and invocation by name.
#include "KTViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTViewLayer.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using ViewLayerTest = ViewTest;

std::array<int, 4> rgba(KTImage* image, int x, int y)
{
    // Starts at zero, so a component that the image does not write reads as 0 and not as a stray
    // value.
    uint8_t r = 0, g = 0, b = 0, a = 0;
    image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
    return {r, g, b, a};
}

// Passing a red of 0 or more is what makes the view paint at all, since its default of -1 draws
// nothing. Green and blue views therefore pass 0, not the default. The caller holds the only
// reference until the view is added somewhere.
KTRef<TestRecordingView> colouredView(_KTRect frame, float red, float green, float blue)
{
    KTRef<TestRecordingView> view = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    view->setFrame(frame);
    view->red = red;
    view->green = green;
    view->blue = blue;
    return view;
}

TEST_F(ViewLayerTest, ANewLayerIsVisibleEditableAndEmpty)
{
    KTRef<KTViewLayer> layer = KTRef<KTViewLayer>::adopt(KTNewObject<KTViewLayer>());
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->isEditable());
    EXPECT_EQ(layer->getName(), nullptr);
    EXPECT_EQ(layer->getViews()->getCount(), 0);
    EXPECT_EQ(layer->getOverviewImage(), nullptr);
    // A view without superview gives no picture either.
    KTRef<KTView> loose = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // The layer now has a view, so the missing picture below is due to the missing superview and
    // not to an empty layer.
    layer->addView(loose.get());
    EXPECT_EQ(layer->getOverviewImage(), nullptr);
}

TEST_F(ViewLayerTest, TheOverviewShowsTheLayersViewsReducedAndCentred)
{
    KTRef<KTView> panel = KTRef<KTView>::adopt(KTNewObject<KTView>());
    panel->setFrame(KTMakeRect(0, 0, 480, 160));
    KTRef<TestRecordingView> inLayer = colouredView(KTMakeRect(0, 0, 240, 160), 1, 0, 0);
    KTRef<TestRecordingView> outside = colouredView(KTMakeRect(240, 0, 240, 160), 0, 0, 1);
    panel->addSubview(inLayer.get());
    panel->addSubview(outside.get());
    KTRef<KTViewLayer> layer = KTRef<KTViewLayer>::adopt(KTNewObject<KTViewLayer>());
    layer->addView(inLayer.get());

    KTImage* overview = layer->getOverviewImage();
    ASSERT_NE(overview, nullptr);
    // The picture keeps its size of 48 x 32 although the panel is three times as wide as high; the
    // rest is left transparent.
    EXPECT_EQ(overview->getSize().width, 48);
    EXPECT_EQ(overview->getSize().height, 32);
    // Scaled by 10 to 48 x 16 at (0, 8): the red half of the layer's view,
    // then the window background where the other view is not drawn.
    EXPECT_EQ(rgba(overview, 5, 16), (std::array<int, 4>{255, 0, 0, 255}));
    // x 40 stands for 400 in the panel, inside the blue view. That view is not in the layer, so
    // light background must show here and no blue.
    const std::array<int, 4> background = rgba(overview, 40, 16);
    EXPECT_EQ(background[3], 255);
    // A lower limit instead of an exact colour: any light background passes, while the blue view,
    // with red and green at 0, would fail.
    EXPECT_GT(background[0], 190);
    EXPECT_GT(background[1], 190);
    EXPECT_GT(background[2], 190);
    EXPECT_EQ(rgba(overview, 5, 3)[3], 0);  // above the picture: transparent
    EXPECT_EQ(rgba(overview, 40, 28)[3], 0); // below it
    // The panel has its own subviews back.
    EXPECT_EQ(panel->getSubviews()->getCount(), 2);
}

TEST_F(ViewLayerTest, ANewOverviewLeavesTheOldOneValidUntilThePoolDrains)
{
    KTRef<KTView> panel = KTRef<KTView>::adopt(KTNewObject<KTView>());
    panel->setFrame(KTMakeRect(0, 0, 96, 64));
    KTRef<TestRecordingView> view = colouredView(KTMakeRect(0, 0, 96, 64), 0, 1, 0);
    panel->addSubview(view.get());
    KTRef<KTViewLayer> layer = KTRef<KTViewLayer>::adopt(KTNewObject<KTViewLayer>());
    layer->addView(view.get());
    KTImage* first = layer->getOverviewImage();
    KTImage* second = layer->getOverviewImage();
    // Each call makes a new picture. The test holds no reference to either, so reading the first
    // one after the second call shows that it outlives its replacement until the pool drains.
    EXPECT_NE(first, second);
    EXPECT_EQ(rgba(first, 10, 10), (std::array<int, 4>{0, 255, 0, 255}));
    // By name: the same kind of picture, stored as the call's result.
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(layer.get(), "getOverviewImage", "@", nullptr);
    // invoke gives back an untyped result, so the cast has to match the object type named by "@".
    auto* byName = reinterpret_cast<KTImage*>(call->invoke());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getSize().width, 48);
    // An unfinished operation is not reached by name: KTObject answers.
    KTException* exception = KTCatchException([&] {
        KTMethodInvocation::createWithParameters(layer.get(), "getOverviewImageWithSize", "v")->invoke();
    });
    // Stops the test when nothing was raised, as the next line reads the exception's name.
    ASSERT_NE(exception, nullptr);
    EXPECT_STRNE(exception->getName()->getCString(), "KTNotImplementedException");
}

TEST_F(ViewLayerTest, AProportionalFitIsCentred)
{
    struct Case {
        _KTRect rect;
        _KTSize size;
        _KTRect fitted;
    } cases[] = {
        {KTMakeRect(0, 0, 200, 100), KTMakeSize(50, 50), KTMakeRect(0, 12.5f, 50, 25)},
        {KTMakeRect(7, 9, 480, 160), KTMakeSize(48, 32), KTMakeRect(0, 8, 48, 16)},
        {KTMakeRect(0, 0, 10, 40), KTMakeSize(40, 40), KTMakeRect(15, 0, 10, 40)},
    };
    for (const Case& c : cases) {
        const _KTRect r = KTProportionalyScaledRect(c.rect, c.size);
        EXPECT_FLOAT_EQ(r.x, c.fitted.x);
        EXPECT_FLOAT_EQ(r.y, c.fitted.y);
        EXPECT_FLOAT_EQ(r.width, c.fitted.width);
        EXPECT_FLOAT_EQ(r.height, c.fitted.height);
    }
}

} // namespace
