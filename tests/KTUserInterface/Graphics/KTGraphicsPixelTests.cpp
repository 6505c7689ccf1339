// What the graphics context and the gradients paint, probed pixel by pixel on
// small image surfaces with antialiasing off: lines and outlines on pixel
// centres, exact fills, gradient bands and circles, clipping and scrolling.
#include "KTGraphicsTestSupport.h"

#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"

#include <cmath>
#include <functional>

namespace {

using KTGraphicsPixelTest = GraphicsTest;

// Every pixel of the surface painted exactly where expected says.
void expectPainted(const ImageTarget& image, int width, int height, const std::function<bool(int, int)>& expected)
{
    // EXPECT_EQ does not stop the test, so one wrong shape reports each pixel that differs, both
    // those wrongly painted and those wrongly left clear. Painted means alpha other than 0; the
    // colour is not looked at.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(image.isPainted(x, y), expected(x, y)) << "pixel (" << x << ", " << y << ")";
}

int level(float component) { return int(std::lround(component * 255)); }

// Adds the colours one call at a time, each list closed by nullptr, so the calls must append
// rather than replace. All positions are 0.0; the bands the tests expect follow from the order and
// number of the colours. The angle is in radians.
KTRef<KTColorGradient> gradient(std::initializer_list<KTColor*> colors, float angle = 0, bool radial = false)
{
    // adopt takes over the reference the new object starts with, so the KTRef alone releases it.
    // Both branches name the base type, which the conditional operator needs to give one result
    // type.
    KTRef<KTColorGradient> g = radial ? KTRef<KTColorGradient>::adopt(KTNewObject<KTRadialColorGradient>())
                                      : KTRef<KTColorGradient>::adopt(KTNewObject<KTColorGradient>());
    for (KTColor* color : colors)
        g->initWithColorsAndPositions(color, 0.0, nullptr);
    g->rotateBy(angle);
    return g;
}

TEST_F(KTGraphicsPixelTest, StrokedRectanglePaintsItsOutermostPixels)
{
    ImageTarget image(20, 20);
    image.gc->setLineWidth(1);
    image.gc->strokeRect(KTMakeRect(0, 0, 10, 10));
    // A 10 by 10 outline has to stay in columns and rows 0 to 9. Spilling into 10, or painting the
    // inside such as (5, 5), fails here.
    expectPainted(image, 20, 20, [](int x, int y) {
        return ((x == 0 || x == 9) && y <= 9) || ((y == 0 || y == 9) && x <= 9);
    });
}

TEST_F(KTGraphicsPixelTest, LineOnWholeCoordinatesCoversOnePixelRow)
{
    ImageTarget image(20, 20);
    image.gc->setLineWidth(1);
    image.gc->strokeLine(2, 5, 15, 5);
    // The end pixels 2 and 15 are left out: the test fixes the row the line covers, not how its
    // ends are cut.
    for (int x = 3; x <= 14; ++x)
        EXPECT_TRUE(image.isPainted(x, 5)) << x;
    // A line one unit wide centred on the edge y = 5 would touch half of row 4 as well. Checking
    // both neighbours over the full width shows that it lies on the centre of row 5.
    for (int x = 0; x < 20; ++x) {
        EXPECT_FALSE(image.isPainted(x, 4)) << x;
        EXPECT_FALSE(image.isPainted(x, 6)) << x;
    }
}

TEST_F(KTGraphicsPixelTest, FilledRectangleIsExact)
{
    ImageTarget image(20, 20);
    image.gc->fillRect(KTMakeRect(3, 4, 5, 6));
    // The far edges are exclusive: x 3 plus width 5 ends with pixel 7, y 4 plus height 6 ends with
    // pixel 9.
    expectPainted(image, 20, 20, [](int x, int y) { return x >= 3 && x < 8 && y >= 4 && y < 10; });
}

TEST_F(KTGraphicsPixelTest, RestoringBringsTheEarlierColourBackToTheBackend)
{
    ImageTarget image(4, 1);
    image.gc->setColor(KTColor::whiteColor());
    image.gc->saveState();
    image.gc->setColor(KTColor::createWithRGBValues(1, 0, 0));
    image.gc->fillRect(KTMakeRect(0, 0, 2, 1));
    image.gc->restoreState();
    image.gc->fillRect(KTMakeRect(2, 0, 2, 1));
    // Green tells the two colours apart, since red is 255 in both white and red. The second fill
    // has to use the white set before saveState, although red was the last colour set.
    EXPECT_EQ(image.pixel(0, 0).green, 0);
    EXPECT_EQ(image.pixel(3, 0).green, 255);
}

TEST_F(KTGraphicsPixelTest, ColourSetDoesNotCarryAlphaButTheContextKeepsIt)
{
    ImageTarget image(2, 1);
    // set() names no context and reaches the current one, which is why the ImageTarget, whose
    // constructor locks the focus, must exist first.
    KTColor::createWithRGBAValues(1, 0, 0, 0.5f)->set();
    EXPECT_EQ(image.gc->getColor()->getAlphaValue(), 1);
    image.gc->fillRect(KTMakeRect(0, 0, 1, 1));
    image.gc->setColor(KTColor::createWithRGBAValues(1, 0, 0, 0.5f));
    image.gc->fillRect(KTMakeRect(1, 0, 1, 1));
    EXPECT_EQ(image.pixel(0, 0).alpha, 255);
    EXPECT_NEAR(image.pixel(1, 0).alpha, 128, 1);
}

TEST_F(KTGraphicsPixelTest, FilledPathAndClipPathStayInsideTheOutline)
{
    ImageTarget image(10, 10);
    KTDrawPath* square = KTDrawPath::createWithPoints(2, 2, 6, 2, 6, 6, 2, 6, KTDrawPathEnd);
    // Four points give three lines; this adds the fourth side from (2, 6) back to (2, 2).
    square->lineToFirstPoint();
    // The saved state bounds the clip: restoreState takes it away again, while what was painted
    // through it stays.
    image.gc->saveState();
    image.gc->addClipPath(square);
    image.gc->fillRect(KTMakeRect(0, 0, 10, 10));
    image.gc->restoreState();
    // The outline lies on pixel centres: pixels 2 to 5 lie inside it.
    expectPainted(image, 10, 10, [](int x, int y) { return x >= 2 && x <= 5 && y >= 2 && y <= 5; });

    ImageTarget filled(10, 10);
    // The path draws into the focused context. That is now the one of `filled`, the last to lock
    // the focus, although `image` is still alive.
    square->fill();
    expectPainted(filled, 10, 10, [](int x, int y) { return x >= 2 && x <= 5 && y >= 2 && y <= 5; });
}

TEST_F(KTGraphicsPixelTest, ClipRectangleFollowsTheTranslation)
{
    ImageTarget image(10, 10);
    image.gc->translateByPoint(KTMakePoint(2, 3));
    // The clip is given in translated coordinates: (0, 0, 3, 2) moved by (2, 3) leaves columns 2
    // to 4 and rows 3 and 4. The fill after it covers the whole surface even when shifted, so the
    // clip alone shapes the result.
    image.gc->addClipRect(KTMakeRect(0, 0, 3, 2));
    image.gc->fillRect(KTMakeRect(-5, -5, 50, 50));
    expectPainted(image, 10, 10, [](int x, int y) { return x >= 2 && x < 5 && y >= 3 && y < 5; });
}

TEST_F(KTGraphicsPixelTest, CirclesAreCentredOnPixelCentres)
{
    ImageTarget image(11, 11);
    // With radius 3, pixels two away from the centre must be painted and pixels four away must
    // not. Those exactly three away lie on the edge and are left unchecked.
    image.gc->fillCircle(KTMakePoint(5, 5), 3);
    EXPECT_TRUE(image.isPainted(5, 5));
    EXPECT_TRUE(image.isPainted(3, 5));
    EXPECT_TRUE(image.isPainted(7, 5));
    EXPECT_TRUE(image.isPainted(5, 3));
    EXPECT_TRUE(image.isPainted(5, 7));
    EXPECT_FALSE(image.isPainted(1, 5));
    EXPECT_FALSE(image.isPainted(9, 5));
    EXPECT_FALSE(image.isPainted(5, 1));
    EXPECT_FALSE(image.isPainted(5, 9));
}

TEST_F(KTGraphicsPixelTest, EraseClearsToTransparent)
{
    ImageTarget image(4, 4);
    image.gc->fillRect(KTMakeRect(0, 0, 4, 4));
    image.gc->eraseRect(KTMakeRect(1, 1, 2, 2));
    expectPainted(image, 4, 4, [](int x, int y) { return !(x >= 1 && x < 3 && y >= 1 && y < 3); });
}

TEST_F(KTGraphicsPixelTest, ScrollingMovesThePixelsInsideTheArea)
{
    ImageTarget image(8, 8);
    // A row per grey level, then the area of rows 1 to 6 scrolled up by two.
    for (int y = 0; y < 8; ++y) {
        image.gc->setColor(KTColor::createWithRGBValues(float(y) / 8, 0, 0));
        image.gc->fillRect(KTMakeRect(0, float(y), 8, 1));
    }
    // Rows 3 to 6 land on rows 1 to 4. Rows 5 and 6 are not written to and keep their old pixels,
    // so levels 5 and 6 appear twice below.
    image.gc->scrollRectByOffset(KTMakeRect(0, 3, 8, 4), KTMakePoint(0, -2));
    const int expectedRow[8] = {0, 3, 4, 5, 6, 5, 6, 7};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image.red(4, y), level(float(expectedRow[y]) / 8)) << "row " << y;
}

TEST_F(KTGraphicsPixelTest, ScrollingFollowsTheTranslationAndMovesSideways)
{
    ImageTarget image(8, 1);
    for (int x = 0; x < 8; ++x) {
        image.gc->setColor(KTColor::createWithRGBValues(float(x) / 8, 0, 0));
        image.gc->fillRect(KTMakeRect(float(x), 0, 1, 1));
    }
    // The columns are painted before the translation, so each colour number is also its surface
    // column.
    image.gc->translateByPoint(KTMakePoint(2, 0));
    // Columns 2 to 4 move to 4 to 6, and column 4 is both source and target. Copied in place from
    // left to right, it would be overwritten before it was read and column 6 would get 2 instead
    // of 4.
    image.gc->scrollRectByOffset(KTMakeRect(0, 0, 3, 1), KTMakePoint(2.7f, 0));
    // Area x 2 to 6; the offset truncates to 2.
    const int expectedColumn[8] = {0, 1, 2, 3, 2, 3, 4, 7};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image.red(x, 0), level(float(expectedColumn[x]) / 8)) << "column " << x;
}

//==============================================================================
// Gradients

TEST_F(KTGraphicsPixelTest, TwoColoursBandFromTheTopWithoutReachingTheLast)
{
    ImageTarget image(6, 4);
    KTRef<KTColorGradient> g = gradient({KTColor::blackColor(), KTColor::whiteColor()});
    image.gc->setColor(g.get());
    image.gc->fillRect(KTMakeRect(0, 0, 6, 4));
    // The factor is row / 4, not row / 3, so the last row stops at 0.75 of the way to white.
    const float factors[4] = {0, 0.25f, 0.5f, 0.75f};
    for (int y = 0; y < 4; ++y)
        EXPECT_NEAR(image.red(3, y), level(factors[y]), 1) << "row " << y;
    // The fill must leave the context with line width 1 and a solid colour in place of the
    // gradient that was set.
    EXPECT_EQ(image.gc->getLineWidth(), 1);
    EXPECT_TRUE(image.gc->getColor()->isSolid());
}

TEST_F(KTGraphicsPixelTest, ThreeColoursOverAnOddHeightLeaveTheLastRow)
{
    ImageTarget image(6, 5);
    KTRef<KTColorGradient> g = gradient({KTColor::blackColor(), KTColor::whiteColor(), KTColor::createWithRGBValues(1, 0, 0)});
    image.gc->setColor(g.get());
    image.gc->fillRect(KTMakeRect(0, 0, 6, 5));
    // Three colours make two halves of 5 / 2 = 2 rows: rows 0 and 1 go from black towards white,
    // rows 2 and 3 from white towards red. Halfway to red, green has dropped to 128 while red
    // stays 255.
    EXPECT_EQ(image.pixel(3, 0).green, 0);
    EXPECT_NEAR(image.pixel(3, 1).green, 128, 1);
    EXPECT_EQ(image.pixel(3, 2).green, 255);
    EXPECT_NEAR(image.pixel(3, 3).green, 128, 1);
    EXPECT_EQ(image.pixel(3, 3).red, 255);
    // The two halves cover four rows, so the fifth stays transparent.
    EXPECT_FALSE(image.isPainted(3, 4));
}

TEST_F(KTGraphicsPixelTest, FourColoursStepAtTheMiddle)
{
    ImageTarget image(4, 4);
    KTColor* red = KTColor::createWithRGBValues(1, 0, 0);
    KTColor* green = KTColor::createWithRGBValues(0, 1, 0);
    KTRef<KTColorGradient> g = gradient({KTColor::blackColor(), red, green, KTColor::whiteColor()});
    image.gc->setColor(g.get());
    image.gc->fillRect(KTMakeRect(0, 0, 4, 4));
    // Each half has its own pair: rows 0 and 1 run from black towards red, rows 2 and 3 from green
    // towards white. Row 1 gets halfway to red, then row 2 starts at pure green without a blend
    // between them.
    EXPECT_EQ(image.red(1, 0), 0);
    EXPECT_NEAR(image.red(1, 1), 128, 1);
    EXPECT_EQ(image.pixel(1, 2).green, 255);
    EXPECT_EQ(image.pixel(1, 2).red, 0);
    EXPECT_NEAR(image.pixel(1, 3).red, 128, 1);
}

TEST_F(KTGraphicsPixelTest, AngleChoosesTheSideOfTheFirstColour)
{
    struct Case {
        float angle;
        int x, y;        // a pixel on the first colour's side
        int farX, farY;  // the pixel on the opposite side
    };
    // The first colour starts at the top for 0, on the right for a quarter turn, at the bottom for
    // a half turn and on the left for a negative quarter turn. NaN has to behave like 0.
    const Case cases[] = {
        {0, 1, 0, 1, 3},
        {float(M_PI / 2), 3, 1, 0, 1},
        {float(M_PI), 1, 3, 1, 0},
        {float(-M_PI / 2), 0, 1, 3, 1},
        {std::nanf(""), 1, 0, 1, 3},
    };
    for (const Case& c : cases) {
        ImageTarget image(4, 4);
        KTRef<KTColorGradient> g = gradient({KTColor::blackColor(), KTColor::whiteColor()}, c.angle);
        image.gc->setColor(g.get());
        image.gc->fillRect(KTMakeRect(0, 0, 4, 4));
        EXPECT_EQ(image.red(c.x, c.y), 0) << "angle " << c.angle;
        // The opposite side is the fourth band, at 0.75 of white: 191.
        EXPECT_NEAR(image.red(c.farX, c.farY), 191, 1) << "angle " << c.angle;
    }
}

TEST_F(KTGraphicsPixelTest, GradientsWithoutColourOrWithFiveDrawNothing)
{
    // These counts lie on either side of the one to four colours that the other tests paint.
    for (int count : {0, 5}) {
        ImageTarget image(4, 4);
        KTRef<KTColorGradient> g = KTRef<KTColorGradient>::adopt(KTNewObject<KTColorGradient>());
        for (int i = 0; i < count; ++i)
            g->initWithColorsAndPositions(KTColor::whiteColor(), 0.0, nullptr);
        image.gc->setColor(g.get());
        image.gc->fillRect(KTMakeRect(0, 0, 4, 4));
        expectPainted(image, 4, 4, [](int, int) { return false; });
        EXPECT_EQ(image.gc->getLineWidth(), 1);
    }
}

TEST_F(KTGraphicsPixelTest, OneColourFillsTheRectangle)
{
    ImageTarget image(4, 4);
    KTRef<KTColorGradient> g = gradient({KTColor::whiteColor()});
    image.gc->setColor(g.get());
    image.gc->fillRect(KTMakeRect(1, 1, 2, 2));
    // With a single colour there are no bands to leave a remainder: the rectangle is covered to
    // its last row.
    expectPainted(image, 4, 4, [](int x, int y) { return x >= 1 && x < 3 && y >= 1 && y < 3; });
}

TEST_F(KTGraphicsPixelTest, GradientHeldOnlyByTheContextSurvivesItsFill)
{
    ImageTarget image(4, 4);
    KTColorGradient* g = KTNewObject<KTColorGradient>();
    g->initWithColorsAndPositions(KTColor::blackColor(), 0.0, KTColor::whiteColor(), 1.0, nullptr);
    image.gc->setColor(g);
    // Gives up the test's own reference before the fill, so the gradient lives on only if the
    // context holds one itself.
    g->release();
    image.gc->fillRect(KTMakeRect(0, 0, 4, 4));
    EXPECT_NEAR(image.red(1, 2), 128, 1);
}

// Records the circles a radial gradient fills, with the colour of each.
class CircleSpy : public KTGraphicsContext {
public:
    struct Circle {
        float radius;
        float red, green, blue;
    };
    // The colour is read at the time of the call because it changes between circles. Passing the
    // call on to the base class still paints, so the test can check pixels too.
    void fillCircle(_KTPoint centre, float radius) override
    {
        KTColor* c = getColor();
        circles.push_back(Circle{radius, c->getRedValue(), c->getGreenValue(), c->getBlueValue()});
        KTGraphicsContext::fillCircle(centre, radius);
    }
    // In call order, so a later circle paints over an earlier one.
    std::vector<Circle> circles;
};

TEST_F(KTGraphicsPixelTest, RadialGradientFillsRingThenDisc)
{
    // Sets up by hand what ImageTarget does, as that class creates a plain KTGraphicsContext and
    // could not hold the spy.
    PlatformImageSurface surface(4, 4, 0);
    KTGrahicsContextPrivate target{};
    target.context = PlatformGraphicsContext::createForImageSurface(&surface);
    KTRef<CircleSpy> gc = KTRef<CircleSpy>::adopt(static_cast<CircleSpy*>((new CircleSpy)->_initNewObject()));
    gc->_getPrivate() = target;
    gc->lockFocus();
    gc->setAntialiasingEnabled(false);
    KTRef<KTColorGradient> g = gradient({KTColor::createWithRGBValues(1, 0, 0), KTColor::createWithRGBValues(0, 1, 0),
                                            KTColor::createWithRGBValues(0, 0, 1), KTColor::whiteColor()},
        0, true);
    gc->setColor(g.get());
    gc->fillRect(KTMakeRect(0, 0, 4, 4));
    gc->unlockFocus();

    // Asserted, because the lines below index both entries. The first circle has radius 1 and the
    // third colour, the second has radius 0 and the first colour.
    ASSERT_EQ(gc->circles.size(), 2u);
    EXPECT_EQ(gc->circles[0].radius, 1);
    EXPECT_EQ(gc->circles[0].blue, 1);
    EXPECT_EQ(gc->circles[0].red, 0);
    EXPECT_EQ(gc->circles[1].radius, 0);
    EXPECT_EQ(gc->circles[1].red, 1);
    EXPECT_EQ(gc->circles[1].blue, 0);
    // Still blue: the red disc of radius 0, filled afterwards, covers nothing here. The corner
    // lies outside the circle and stays transparent.
    EXPECT_EQ(PlatformPixelFromWord(surface.getPixel(2, 2)).blue, 255);
    EXPECT_EQ(PlatformPixelFromWord(surface.getPixel(0, 0)).alpha, 0);
}

} // namespace
