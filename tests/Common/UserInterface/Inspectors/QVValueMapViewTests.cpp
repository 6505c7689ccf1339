// The value map: the grey area under the drawn curve read back from pixels,
// the press zones, what each drag does to the three parameters and when the
// action goes out.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/Inspectors/QVValueMapView.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cmath>

namespace hrmvtest {
namespace {

KTRef<QVValueMapView> makeMap(float width, float height)
{
    KTRef<QVValueMapView> map = KTRef<QVValueMapView>::adopt(KTNewObject<QVValueMapView>());
    map->setFrame(KTMakeRect(0, 0, width, height));
    return map;
}

// The map drawn into an image of its size: whether each pixel of a column is grey.
std::vector<bool> greyColumn(QVValueMapView* map, int x)
{
    const _KTRect bounds = map->getBounds();
    PlatformImageSurface surface(int(bounds.width), int(bounds.height), 0);
    KTGrahicsContextPrivate target{};
    target.context = PlatformGraphicsContext::createForImageSurface(&surface);
    KTRef<KTGraphicsContext> gc = KTRef<KTGraphicsContext>::retain(KTGraphicsContext::createWithGraphicsContextPrivate(target));
    target.context->release();
    gc->lockFocus();
    map->drawRect(bounds);
    gc->unlockFocus();
    std::vector<bool> grey;
    for (int y = 0; y < int(bounds.height); ++y) {
        const auto pixel = PlatformPixelFromWord(surface.getPixel(x, y));
        grey.push_back(pixel.red > 140 && pixel.red < 200);
    }
    return grey;
}

TEST(ValueMapViewTest, ANewMapDrawsTheDiagonalWithTheLowerRightTriangleGrey)
{
    ScopedPool pool;
    KTRef<QVValueMapView> map = makeMap(100, 100);
    EXPECT_FLOAT_EQ(map->getLowLimit(), 0);
    EXPECT_FLOAT_EQ(map->getHighLimit(), 1);
    EXPECT_FLOAT_EQ(map->getCurvePow(), 1);
    for (int x : {25, 50, 75}) {
        std::vector<bool> grey = greyColumn(map.get(), x);
        EXPECT_FALSE(grey[100 - x - 4]) << x;
        EXPECT_TRUE(grey[100 - x + 4]) << x;
    }
}

TEST(ValueMapViewTest, ASaggingCurvesMiddleLiesAtItsMappedHeight)
{
    ScopedPool pool;
    KTRef<QVValueMapView> map = makeMap(100, 100);
    map->setLowLimit(0.2f);
    map->setHighLimit(0.8f);
    map->setCurvePow(2);
    EXPECT_NEAR(map->mapValue(0.5f), 0.35f, 1e-6);
    std::vector<bool> grey = greyColumn(map.get(), 50);
    // Grey from the bottom up to 35 % of the height, white above.
    EXPECT_TRUE(grey[100 - 35 + 3]);
    EXPECT_FALSE(grey[100 - 35 - 3]);
}

class ValueMapDragTest : public testing::Test {
protected:
    void SetUp() override
    {
        map = makeMap(100, 100);
        responder = KTRef<RecordingResponder>::adopt(KTNewObject<RecordingResponder>());
        map->setActionName(KTSTR("QVTakeVelocityMapAction"));
        map->setResponder(responder.get());
    }
    void drag(float fromY, float toY, int steps = 1)
    {
        map->mouseDown(KTMakePoint(50, fromY), 0, 1);
        const float step = (toY - fromY) / float(steps);
        for (int i = 0; i < steps; ++i)
            map->mouseMoved(KTMakePoint(50, fromY + step * float(i + 1)), KTMakePoint(50, fromY + step * float(i)), 0);
        map->mouseUp(KTMakePoint(50, toY), 0);
    }
    ScopedPool pool;
    KTRef<QVValueMapView> map;
    KTRef<RecordingResponder> responder;
};

TEST_F(ValueMapDragTest, LimitsNeverCrossNorLeaveTheUnitRange)
{
    map->setLowLimit(0.3f);
    map->setHighLimit(0.6f);
    drag(40, 90);    // the high line, far below the low line
    EXPECT_FLOAT_EQ(map->getHighLimit(), 0.3f);
    map->setHighLimit(0.6f);
    drag(70, 0);     // the low line, far above the high line
    EXPECT_FLOAT_EQ(map->getLowLimit(), 0.6f);
    map->setLowLimit(0.3f);
    drag(40, -80);
    EXPECT_FLOAT_EQ(map->getHighLimit(), 1);
    drag(70, 200);
    EXPECT_FLOAT_EQ(map->getLowLimit(), 0);
}

TEST_F(ValueMapDragTest, DraggingBetweenTheLinesBendsTheCurve)
{
    drag(50, 40, 10);
    EXPECT_NEAR(map->getCurvePow(), 1 / std::pow(1.03, 10), 1e-5);
}

TEST_F(ValueMapDragTest, ContinuousMapsSendEveryStepOthersOnlyAtRelease)
{
    drag(50, 40, 4);
    EXPECT_EQ(responder->actions, std::vector<std::string>{"QVTakeVelocityMapAction"});
    responder->actions.clear();
    map->setContinuouslySendingActions(true);
    drag(50, 40, 4);
    EXPECT_EQ(responder->actions.size(), 4u);
}

TEST(ValueMapZoneTest, ALowLimitOfZeroStartsTheLowZoneFivePixelsUp)
{
    ScopedPool pool;
    KTRef<QVValueMapView> map = makeMap(100, 20);
    // Between the high zone (ends at 7) and the low zone (from 15) a drag bends.
    map->mouseDown(KTMakePoint(10, 14), 0, 1);
    map->mouseMoved(KTMakePoint(10, 13), KTMakePoint(10, 14), 0);
    EXPECT_FLOAT_EQ(map->getLowLimit(), 0);
    EXPECT_NE(map->getCurvePow(), 1.0f);
    map->mouseDown(KTMakePoint(10, 16), 0, 1);
    map->mouseMoved(KTMakePoint(10, 14), KTMakePoint(10, 16), 0);
    EXPECT_FLOAT_EQ(map->getLowLimit(), 0.1f);
}

} // namespace
} // namespace hrmvtest
