// The cairo drawing layer on its own: image surfaces, the three kinds of
// target, pixel moves inside one target, stored outlines, and values that
// would otherwise end all drawing of a context.
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Graphics/PlatformPath.h"
#include "Platform/Graphics/PlatformWindowBacking.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An image surface with a context drawing into it. The surface is declared first because the
// context is created from its address, and the destructor releases the context while the surface
// still exists.
struct Target {
    explicit Target(int width, int height, uint8_t fill = 0)
        : surface(width, height, fill), gc(PlatformGraphicsContext::createForImageSurface(&surface))
    {
        // With antialiasing off a pixel is either covered or not, so the tests can compare exact
        // values instead of blended edges.
        gc->setAntialiasingEnabled(false);
    }
    ~Target() { gc->release(); }
    uint8_t alpha(int x, int y) const { return PlatformPixelFromWord(surface.getPixel(x, y)).alpha; }
    uint8_t red(int x, int y) const { return PlatformPixelFromWord(surface.getPixel(x, y)).red; }
    uint8_t green(int x, int y) const { return PlatformPixelFromWord(surface.getPixel(x, y)).green; }
    uint8_t blue(int x, int y) const { return PlatformPixelFromWord(surface.getPixel(x, y)).blue; }

    PlatformImageSurface surface;
    PlatformGraphicsContext* gc;
};

TEST(PlatformImageSurfaceTest, NewPixelsTakeTheFillByte)
{
    PlatformImageSurface opaque(3, 2, 255);
    PlatformImageSurface clear(3, 2, 0);
    EXPECT_EQ(opaque.getPixel(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(clear.getPixel(2, 1), 0u);
    // Reads beside the surface give 0. The surface is filled with 255 here, so the 0 cannot have
    // come from a neighbouring pixel.
    EXPECT_EQ(opaque.getPixel(3, 0), 0u);
    EXPECT_EQ(opaque.getPixel(-1, 0), 0u);
    // Sizes below one are raised to one, in both directions: 0 by -4 becomes 1 by 1.
    PlatformImageSurface empty(0, -4, 0);
    EXPECT_EQ(empty.getWidth(), 1);
    EXPECT_EQ(empty.getHeight(), 1);
}

TEST(PlatformGraphicsContextTest, StartsBlackWithLineWidthOne)
{
    Target t(4, 4);
    EXPECT_EQ(t.gc->getTargetKind(), PlatformGraphicsContext::TargetKind::ImageSurface);
    // Cairo's own default width is 2, so a width of 1 shows that the context sets it when it is
    // created.
    EXPECT_DOUBLE_EQ(cairo_get_line_width(t.gc->getCairoContext()), 1);
    t.gc->fillRect(0, 0, 1, 1);
    // The surface starts as all zero, so the full alpha in 0xFF000000 is what tells drawn black
    // from an untouched pixel.
    EXPECT_EQ(t.surface.getPixel(0, 0), 0xFF000000u);
}

TEST(PlatformGraphicsContextTest, RestoringBringsBackColourAndClip)
{
    Target t(4, 1);
    t.gc->setColor(1, 0, 0, 1);
    t.gc->saveState();
    t.gc->setColor(0, 1, 0, 1);
    t.gc->clipToRect(0, 0, 1, 1);
    t.gc->restoreState();
    t.gc->fillRect(0, 0, 4, 1);
    // Pixel 3 lies outside the one-pixel clip and would stay clear if the clip had survived. If
    // the green had survived, its red would be 0. One value thus checks both parts of the state.
    EXPECT_EQ(t.red(3, 0), 255);
}

TEST(PlatformGraphicsContextTest, RectanglesLeaveAPathUnderConstructionAlone)
{
    // The finished path is the triangle below the diagonal from (10, 0) to (0, 10). Pixel (1, 5)
    // has its centre at 1.5 + 5.5 = 7, under 10 and so inside; (8, 5) comes to 14 and is outside.
    // Had fillRect dropped the first two points, nothing would cover (1, 5).
    Target t(10, 10);
    t.gc->moveTo(0, 0);
    t.gc->lineTo(10, 0);
    t.gc->fillRect(8, 8, 2, 2);
    t.gc->lineTo(0, 10);
    t.gc->fillPath();
    EXPECT_EQ(t.alpha(1, 5), 255);   // inside the triangle
    EXPECT_EQ(t.alpha(9, 9), 255);   // the rectangle
    EXPECT_EQ(t.alpha(8, 5), 0);
}

TEST(PlatformGraphicsContextTest, CopiesInsideOneTargetInEveryDirection)
{
    struct Case {
        int dx, dy;
    };
    // Source and destination overlap in all five cases, so the order of reading and writing
    // matters. Moving down by 2 from the top row would overwrite row 2 with row 0 before row 2 had
    // been copied to row 4. Both signs on both axes are needed to catch this, and the last case
    // moves along both at once.
    for (Case c : {Case{0, -2}, Case{0, 2}, Case{-2, 0}, Case{2, 0}, Case{1, 1}}) {
        Target t(6, 6);
        // Stripes across the axis that moves, each with its own red level.
        for (int i = 0; i < 6; ++i) {
            // The levels are 0, 40, 80 up to 200, far enough apart to tell which stripe a pixel
            // came from.
            t.gc->setColor(float(i * 40) / 255, 0, 0, 1);
            if (c.dy != 0)
                t.gc->fillRect(0, i, 6, 1);
            else
                t.gc->fillRect(i, 0, 1, 6);
        }
        t.gc->copyRectByOffset(0, 0, 6, 6, c.dx, c.dy);
        for (int i = 0; i < 6; ++i) {
            const int x = c.dy != 0 ? 3 : i;
            const int y = c.dy != 0 ? i : 3;
            // The stripe that should have arrived at position i. For an offset of 2 down, row 4
            // expects stripe 2, red 80, while row 1 gives -1 and so keeps its own 40.
            const int along = c.dy != 0 ? i - c.dy : i - c.dx;
            // Pixels nothing moved onto keep their old values.
            const int expected = along >= 0 && along < 6 ? along : i;
            EXPECT_EQ(t.red(x, y), expected * 40) << "offset (" << c.dx << ", " << c.dy << ") at " << i;
        }
    }
}

TEST(PlatformGraphicsContextTest, CopiesStayInsideTheRectangle)
{
    Target t(4, 4);
    t.gc->setColor(1, 0, 0, 1);
    t.gc->fillRect(1, 1, 1, 1);
    // The red pixel would land at (3, 1), outside the two-pixel-wide area.
    t.gc->copyRectByOffset(0, 0, 3, 4, 2, 0);
    // Column 3 exists on the four-pixel surface, so a clear pixel there shows that the rectangle
    // limits where pixels land, not only where they are taken from.
    EXPECT_EQ(t.alpha(3, 1), 0);
    // Offsets and areas far outside the target change nothing.
    t.gc->copyRectByOffset(-2000000000, -2000000000, 2000000000, 2000000000, 1999999999, 5);
    t.gc->copyRectByOffset(0, 0, 4, 4, 100000, 0);
    // Checked after all three copies: the red pixel is neither moved away nor cleared by them.
    EXPECT_EQ(t.alpha(1, 1), 255);
}

TEST(PlatformGraphicsContextTest, HandedInContextIsReferencedAndDrawnInto)
{
    PlatformImageSurface surface(2, 2, 0);
    cairo_t* own = cairo_create(surface.getBackendSurface());
    PlatformGraphicsContext* gc = PlatformGraphicsContext::createWithCairoContext(own);
    // The caller gives up its reference before any drawing, so the context must hold one of its
    // own for the calls below to have something to draw with.
    cairo_destroy(own);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->getTargetKind(), PlatformGraphicsContext::TargetKind::HandedIn);
    gc->setColor(0, 0, 1, 1);
    gc->fillRect(0, 0, 1, 1);
    gc->copyRectByOffset(0, 0, 2, 2, 1, 1);
    gc->flush();
    gc->release();
    // The blue pixel was filled at (0, 0) and reaches (1, 1) only through the copy, so this checks
    // filling and copying together.
    EXPECT_EQ(surface.getPixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(PlatformGraphicsContext::createWithCairoContext(nullptr), nullptr);
}

TEST(PlatformGraphicsContextTest, ValuesThatWouldBreakTheContextAreRefused)
{
    // A cairo context that has met an error keeps it and ignores later drawing. The wrapper
    // therefore has to stop such values before they reach cairo, and the fill at the end shows
    // whether it did.
    Target t(4, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.gc->scale(0, 1);
    // The matrix has the determinant 1 * 4 - 2 * 2 = 0, so it cannot be inverted, just like a
    // scale by 0.
    t.gc->concatenate(1, 2, 2, 4, 0, 0);
    t.gc->translate(nan, 1);
    t.gc->rotate(std::numeric_limits<double>::infinity());
    t.gc->setLineWidth(-1);
    t.gc->setColor(float(nan), 2, -1, 1);
    t.gc->fillRect(0, 0, 1, 1);
    EXPECT_EQ(cairo_status(t.gc->getCairoContext()), CAIRO_STATUS_SUCCESS);
    // The colour is not refused as a whole but mended part by part: NaN becomes 0, 2 is cut to 1
    // and -1 raised to 0, which gives opaque green. That pixel (0, 0) is covered also shows the
    // transformations changed nothing.
    EXPECT_EQ(t.surface.getPixel(0, 0), 0xFF00FF00u);
}

TEST(PlatformGraphicsContextTest, WindowTargetNeedsAWindow)
{
    EXPECT_EQ(PlatformGraphicsContext::createForWindow(nullptr), nullptr);
    EXPECT_EQ(PlatformGetWindowBacking(nullptr), nullptr);
    EXPECT_FALSE(PlatformPaintWindowBacking(nullptr, nullptr));
    // There is no result to compare; the check is that the call returns.
    PlatformPresentWindowBacking(nullptr);
}

TEST(PlatformPathTest, ArcsAsCurvesWithinTheBoundingBox)
{
    PlatformPath path;
    path.arc(0, 0, 10, 0, 2 * M_PI, false);
    // An arc on an empty path has no current point to join, so it begins with a move to its own
    // start.
    ASSERT_EQ(path.getElement(0).type, PlatformPath::ElementType::MoveTo);
    EXPECT_EQ(path.getElementCount(), 5);  // a move and four quarter turns
    double x, y, width, height;
    path.getBoundingBox(x, y, width, height);
    // The control points of a quarter turn stand out by 4/3 tan(pi/8) of the radius.
    EXPECT_NEAR(x, -10, 1e-9);
    // The quarters meet on the axes, where the curve runs parallel to the sides of the box. A
    // control point such as (10, 5.52) lies on the side itself, so the box stays 20 wide even
    // though control points count.
    EXPECT_NEAR(width, 20, 1e-9);
    EXPECT_GE(height, 20 - 1e-9);
}

TEST(PlatformPathTest, ArcDirectionAndWrap)
{
    struct Case {
        double a1, a2;
        bool clockwise;
        double endX, endY;
        int curves;
    };
    // In the second case the end, a quarter turn, is reached by falling from 0 to -3/2 pi, hence
    // three curves. In the third the end 0 lies behind the start and becomes 2 pi, again three
    // quarters. The last sweep of five turns is cut to one.
    const Case cases[] = {
        {0, M_PI / 2, false, 0, 1, 1},         // growing angles: a quarter
        {0, M_PI / 2, true, 0, 1, 3},          // falling angles: three quarters the other way
        {M_PI / 2, 0, false, 1, 0, 3},         // the end wraps by a turn
        {0, 10 * M_PI, false, 1, 0, 4},        // never more than a turn
    };
    for (const Case& c : cases) {
        PlatformPath path;
        path.moveTo(1, 0);
        path.arc(0, 0, 1, c.a1, c.a2, c.clockwise);
        // Curves are counted rather than elements, because the path already holds a move and the
        // arc may join it with a line.
        int curves = 0;
        for (int i = 0; i < path.getElementCount(); ++i)
            curves += path.getElement(i).type == PlatformPath::ElementType::CurveTo;
        const PlatformPath::Element& last = path.getElement(path.getElementCount() - 1);
        EXPECT_EQ(curves, c.curves) << c.a1 << " " << c.a2 << " " << c.clockwise;
        // A curve element holds two control points and then its end, so index 2 is where the arc
        // stops.
        EXPECT_NEAR(last.x[2], c.endX, 1e-9);
        EXPECT_NEAR(last.y[2], c.endY, 1e-9);
    }
}

TEST(PlatformPathTest, EmptyPathHasTheZeroBox)
{
    PlatformPath path;
    // The values start at 1 so that a call that leaves them unwritten fails.
    double x = 1, y = 1, width = 1, height = 1;
    path.getBoundingBox(x, y, width, height);
    EXPECT_EQ(x + y + width + height, 0);
    // Closing with nothing to close must not add an element, or the path would no longer count as
    // empty.
    path.closeSubpath();
    EXPECT_TRUE(path.isEmpty());
}

} // namespace

//==============================================================================
// Gradients and compositing

namespace {

using Stop = PlatformGraphicsContext::GradientStop;

// Leaves a closed rectangle as the current path for the fill that follows. It begins a new path
// first, so that nothing from an earlier one is filled along with it.
void addRect(PlatformGraphicsContext* gc, double x, double y, double w, double h)
{
    gc->beginPath();
    gc->moveTo(x, y);
    gc->lineTo(x + w, y);
    gc->lineTo(x + w, y + h);
    gc->lineTo(x, y + h);
    gc->closePath();
}

} // namespace

TEST(PlatformGradientTest, LinearGradientsRunAlongTheirLineAndContinueTheEndColours)
{
    Target t(12, 3);
    // A stop is its offset along the gradient, then red, green, blue and alpha from 0 to 1.
    const Stop stops[] = {{0, 0, 0, 0, 1}, {1, 1, 0, 0, 1}};
    addRect(t.gc, 0, 0, 12, 3);
    // Black at x 1, red at x 11: pixel centres 1.5 ... 10.5 lie between.
    t.gc->fillPathWithLinearGradient(1, 0, 11, 0, stops, 2);
    EXPECT_EQ(t.red(0, 1), 0) << "before the line the first colour";
    // The centre 1.5 is 0.05 of the way from 1 to 11, and 0.05 * 255 is about 13. For pixel 6 it
    // is 0.55 * 255, about 140.
    EXPECT_NEAR(t.red(1, 1), 13, 1);
    EXPECT_NEAR(t.red(6, 1), 140, 1);
    EXPECT_EQ(t.red(11, 1), 255) << "after it the last";
    EXPECT_EQ(t.alpha(6, 1), 255);

    // The context's own colour is what it was for what comes next.
    t.gc->setColor(0, 0, 1, 1);
    addRect(t.gc, 0, 0, 12, 1);
    t.gc->fillPathWithLinearGradient(0, 0, 12, 0, stops, 2);
    // Row 2 lies outside the second gradient and was black here, so the blue can come only from
    // this fill.
    t.gc->fillRect(0, 2, 1, 1);
    EXPECT_EQ(t.blue(0, 2), 255);
    EXPECT_EQ(t.red(0, 2), 0);
}

TEST(PlatformGradientTest, StopsAtOneOffsetMakeHardBandsAndOnlyThePathIsFilled)
{
    Target t(8, 4);
    // Two bands along y: green above 2, blue below.
    const Stop stops[] = {{0, 0, 1, 0, 1}, {0.5, 0, 1, 0, 1}, {0.5, 0, 0, 1, 1}, {1, 0, 0, 1, 1}};
    addRect(t.gc, 2, 0, 4, 4);
    // The offset 0.5 falls at y = 2, between the row centres 1.5 and 2.5, so no row is a mixture
    // of both colours.
    t.gc->fillPathWithLinearGradient(0, 0, 0, 4, stops, 4);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(t.green(3, y), y < 2 ? 255 : 0) << y;
        EXPECT_EQ(t.blue(3, y), y < 2 ? 0 : 255) << y;
        EXPECT_EQ(t.alpha(1, y), 0) << "outside the path " << y;
        EXPECT_EQ(t.alpha(6, y), 0) << "outside the path " << y;
    }
}

TEST(PlatformGradientTest, RadialGradientsRunOutwardFromTheCentre)
{
    Target t(21, 21);
    const Stop stops[] = {{0, 1, 1, 1, 1}, {1, 0, 0, 0, 1}};
    addRect(t.gc, 0, 0, 21, 21);
    // On 21 pixels the centre 10.5 is the middle of pixel 10. Pixel 15 is 5 away from it, half of
    // the radius 10, and the corner is about 14 away, past the last circle.
    t.gc->fillPathWithRadialGradient(10.5, 10.5, 0, 10, stops, 2);
    EXPECT_EQ(t.red(10, 10), 255) << "white at the centre";
    EXPECT_NEAR(t.red(15, 10), 127, 2) << "half way out";
    EXPECT_NEAR(t.red(10, 15), 127, 2) << "the same in every direction";
    EXPECT_EQ(t.red(0, 0), 0) << "black beyond the last circle";
}

TEST(PlatformGradientTest, BadGeometryOrNoStopsFillNothingAndEmptyThePath)
{
    Target t(4, 4);
    const Stop stops[] = {{0, 1, 0, 0, 1}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The path is built again before each call because even a refused fill uses it up. The three
    // refusals are no stops, a NaN coordinate and a negative inner radius.
    addRect(t.gc, 0, 0, 4, 4);
    t.gc->fillPathWithLinearGradient(0, 0, 4, 0, stops, 0);
    addRect(t.gc, 0, 0, 4, 4);
    t.gc->fillPathWithLinearGradient(nan, 0, 4, 0, stops, 1);
    addRect(t.gc, 0, 0, 4, 4);
    t.gc->fillPathWithRadialGradient(2, 2, -1, 4, stops, 1);
    EXPECT_EQ(t.alpha(2, 2), 0);
    // A path that was still there would be painted in the context's black and give alpha 255.
    t.gc->fillPath();
    EXPECT_EQ(t.alpha(2, 2), 0) << "the path is gone";
    EXPECT_EQ(cairo_status(t.gc->getCairoContext()), CAIRO_STATUS_SUCCESS);
}

TEST(PlatformGradientTest, CompositeOperatorsCombineWithWhatIsThere)
{
    using Op = PlatformGraphicsContext::CompositeOperator;
    // The source is blue at half alpha, 128 when premultiplied. Source over keeps half of the red,
    // 255 * 0.5, and adds the blue. Destination out adds nothing and keeps the same half of both
    // red and alpha.
    struct Case {
        Op op;
        uint8_t red, blue, alpha;  // after half-transparent blue over opaque red, premultiplied
    } cases[] = {
        {Op::SourceOver, 128, 128, 255},
        {Op::Copy, 0, 128, 128},
        {Op::Clear, 0, 0, 0},
        {Op::DestinationOver, 255, 0, 255},
        {Op::DestinationOut, 128, 0, 128},
    };
    for (const Case& c : cases) {
        Target t(2, 1);
        t.gc->setColor(1, 0, 0, 1);
        t.gc->fillRect(0, 0, 2, 1);
        t.gc->saveState();
        t.gc->setCompositeOperator(c.op);
        EXPECT_EQ(t.gc->getCompositeOperator(), c.op);
        t.gc->setColor(0, 0, 1, 0.5f);
        t.gc->fillRect(0, 0, 1, 1);
        t.gc->restoreState();
        EXPECT_EQ(t.gc->getCompositeOperator(), Op::SourceOver) << "the operator is part of the saved state";
        EXPECT_NEAR(t.alpha(0, 0), c.alpha, 1) << int(c.op);
        // Where nothing is left, only the alpha is compared.
        if (c.alpha > 0) {
            EXPECT_NEAR(t.red(0, 0), c.red, 1) << int(c.op);
            EXPECT_NEAR(t.blue(0, 0), c.blue, 1) << int(c.op);
        }
        // Copy and Clear also replace pixels only where the fill covers them, so the neighbour
        // must keep its red.
        EXPECT_EQ(t.red(1, 0), 255) << "outside the fill " << int(c.op);
    }
}
