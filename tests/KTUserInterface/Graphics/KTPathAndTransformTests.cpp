// Draw paths and affine transforms: building paths from point lists, their
// enclosing rectangles, and the transform arithmetic (composition order,
// translations that are not scaled, inversion, mapping).
#include "KTGraphicsTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTAffineTransform.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "Platform/Graphics/PlatformPath.h"

#include <functional>

namespace {

using KTPathAndTransformTest = GraphicsTest;

// The six values map a point as x' = a * x + c * y + tx and y' = b * x + d * y + ty, which the
// rotation test below pins down.
KTRef<KTAffineTransform> transform(float a, float b, float c, float d, float tx, float ty)
{
    KTRef<KTAffineTransform> t = KTRef<KTAffineTransform>::adopt(KTNewObject<KTAffineTransform>());
    t->setMatrixParameters(a, b, c, d, tx, ty);
    return t;
}

// Reads the values back in the order transform() takes them, as a vector so that one EXPECT_EQ
// compares all six exactly.
std::vector<float> values(KTAffineTransform* t)
{
    std::vector<float> v(6);
    t->getMatrixParameters(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    return v;
}

// Adds 1 for each LineTo element. The move to the first point is not counted, so four points give
// three lines.
int lineCount(KTDrawPath* path)
{
    int lines = 0;
    for (int i = 0; i < path->getPlatformPath().getElementCount(); ++i)
        lines += path->getPlatformPath().getElement(i).type == PlatformPath::ElementType::LineTo;
    return lines;
}

TEST_F(KTPathAndTransformTest, PointListsEndAtTheTerminator)
{
    struct Case {
        const char* name;
        KTDrawPath* path;
        int lines;
    };
    // A point needs both coordinates: in the second case 5 has no y before the terminator, so two
    // points and one line remain. The last case mixes int, float and double arguments in one list.
    const Case cases[] = {
        {"three lines", KTDrawPath::createWithPoints(0, 0, 10, 0, 10, 10, 0, 10, KTDrawPathEnd), 3},
        {"dangling x dropped", KTDrawPath::createWithPoints(0, 0, 10, 0, 5, KTDrawPathEnd), 1},
        {"one line", KTDrawPath::createWithPoints(0, 0, 10, 0, KTDrawPathEnd), 1},
        {"floats and ints mixed", KTDrawPath::createWithPoints(0, 0, 1.5f, 0, 2, 2.5, KTDrawPathEnd), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineCount(c.path), c.lines) << c.name;
    // The line count alone would not show a misread number; the rectangle does, as its far corner
    // is the last point (2, 2.5).
    expectRect(cases[3].path->getEnclosingRect(), 0, 0, 2, 2.5f);
}

TEST_F(KTPathAndTransformTest, EnclosingRectIncludesControlPoints)
{
    KTRef<KTDrawPath> path = KTRef<KTDrawPath>::adopt(KTNewObject<KTDrawPath>());
    path->moveTo(0, 0);
    path->curveTo(5, -10, 20, 30, 10, 0);
    // The control points (5, -10) and (20, 30) set the bounds: y from -10 to 30 gives height 40.
    // The curve itself ends at (10, 0) and does not reach that far.
    expectRect(path->getEnclosingRect(), 0, -10, 20, 40);
}

TEST_F(KTPathAndTransformTest, ArcStartsWithALineFromTheCurrentPoint)
{
    KTRef<KTDrawPath> path = KTRef<KTDrawPath>::adopt(KTNewObject<KTDrawPath>());
    path->moveTo(0, 0);
    path->arcTo(10, 10, 5, 0, float(M_PI / 2), false);
    const PlatformPath& outline = path->getPlatformPath();
    // Guards the indices below: the move, the line to the start of the arc and at least one curve
    // element.
    ASSERT_GE(outline.getElementCount(), 3);
    EXPECT_EQ(outline.getElement(1).type, PlatformPath::ElementType::LineTo);
    // The arc around (10, 10) with radius 5 starts at angle 0, which is (15, 10).
    EXPECT_DOUBLE_EQ(outline.getElement(1).x[0], 15);
    EXPECT_DOUBLE_EQ(outline.getElement(1).y[0], 10);
    const PlatformPath::Element& last = outline.getElement(outline.getElementCount() - 1);
    // Index 2 is the end point of a curve element, after its two control points. A quarter turn
    // ends at (10, 15), compared with a tolerance because the angle is a rounded float.
    EXPECT_NEAR(last.x[2], 10, 1e-5);
    EXPECT_NEAR(last.y[2], 15, 1e-5);
}

TEST_F(KTPathAndTransformTest, CopyIsIndependent)
{
    KTDrawPath* path = KTDrawPath::createWithPoints(0, 0, 4, 4, KTDrawPathEnd);
    // copy() hands its caller a reference, which adopt takes over. The line added next must reach
    // the copy and leave the original with its single line.
    KTRef<KTDrawPath> copy = KTRef<KTDrawPath>::adopt(static_cast<KTDrawPath*>(path->copy()));
    copy->lineTo(8, 0);
    EXPECT_EQ(lineCount(path), 1);
    EXPECT_EQ(lineCount(copy.get()), 2);
}

TEST_F(KTPathAndTransformTest, UnfinishedPathOperationsRaise)
{
    KTDrawPath* path = KTDrawPath::createWithPoints(0, 0, 4, 4, KTDrawPathEnd);
    // Each name also goes into the expected reason text, so it must be spelled exactly like the
    // method.
    const std::pair<std::string, std::function<void()>> calls[] = {
        {"translateBy", [&] { path->translateBy(KTMakePoint(1, 1)); }},
        {"scaleBy", [&] { path->scaleBy(KTMakePoint(1, 1)); }},
        {"fillScaledAndTranslated", [&] { path->fillScaledAndTranslated(KTMakePoint(1, 1), KTMakePoint(0, 0)); }},
        {"strokeScaledAndTranslated", [&] { path->strokeScaledAndTranslated(KTMakePoint(1, 1), KTMakePoint(0, 0)); }},
    };
    for (const auto& [name, call] : calls) {
        KTException* raised = KTCatchException(call);
        ASSERT_NE(raised, nullptr) << name;
        EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
        EXPECT_EQ(std::string(raised->getReason()->getCString()),
            "Function " + name + " not implemented yet in KTUserInterface/KTDrawPath.");
    }
}

TEST_F(KTPathAndTransformTest, ExpandRectByPointGrowsJustEnough)
{
    struct Case {
        _KTPoint point;
        _KTRect expected;
    };
    // The rectangle spans 10 to 15 both ways. The point (2, 20) stretches x to 2..15, width 13,
    // and y to 10..20, height 10; (12, 12) lies inside and changes nothing; (20, 4) gives y 4..15,
    // height 11.
    const Case cases[] = {
        {{2, 20}, {2, 10, 13, 10}},
        {{12, 12}, {10, 10, 5, 5}},
        {{20, 4}, {10, 4, 10, 11}},
    };
    for (const Case& c : cases) {
        // expandRectByPoint changes its argument, so each case starts from a fresh rectangle.
        _KTRect rect = KTMakeRect(10, 10, 5, 5);
        expandRectByPoint(rect, c.point);
        expectRect(rect, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
    }
}

TEST_F(KTPathAndTransformTest, CompositionOrderMatters)
{
    KTRef<KTAffineTransform> shift = transform(1, 0, 0, 1, 1, 0);
    KTRef<KTAffineTransform> scaleThenShift = transform(2, 0, 0, 2, 0, 0);
    // Appending applies the shift after the scale: 1 * 2 + 1 = 3. Prepending applies it before: (1
    // + 1) * 2 = 4.
    scaleThenShift->appendTransform(shift.get());
    KTRef<KTAffineTransform> shiftThenScale = transform(2, 0, 0, 2, 0, 0);
    shiftThenScale->prependTransform(shift.get());
    EXPECT_FLOAT_EQ(scaleThenShift->transformPoint(KTMakePoint(1, 0)).x, 3);
    EXPECT_FLOAT_EQ(shiftThenScale->transformPoint(KTMakePoint(1, 0)).x, 4);
}

TEST_F(KTPathAndTransformTest, TranslationsAreNotScaled)
{
    for (bool translateFirst : {false, true}) {
        KTRef<KTAffineTransform> t = transform(1, 0, 0, 1, 0, 0);
        if (translateFirst)
            t->translateBy(3, 0);
        t->scaleBy(2, 2);
        if (!translateFirst)
            t->translateBy(3, 0);
        // Both orders give 1 * 2 + 3 = 5. If a scale also acted on the translation, the result
        // would be (1 + 3) * 2 = 8.
        EXPECT_FLOAT_EQ(t->transformPoint(KTMakePoint(1, 0)).x, 5) << translateFirst;
    }
}

TEST_F(KTPathAndTransformTest, InversionAndTheSingularMatrix)
{
    KTRef<KTAffineTransform> t = transform(2, 0, 0, 4, 6, 8);
    t->invert();
    // x' = 2x + 6 turns into x = 0.5x' - 3, and y' = 4y + 8 into y = 0.25y' - 2. Floats hold these
    // values exactly, so no tolerance is needed.
    EXPECT_EQ(values(t.get()), (std::vector<float>{0.5f, 0, 0, 0.25f, -3, -2}));

    LogCapture log;
    // The determinant is 1 * 4 - 2 * 2 = 0. The matrix must stay as it was, and
    // getInvertedTransform answers the same unchanged values.
    KTRef<KTAffineTransform> singular = transform(1, 2, 2, 4, 0, 0);
    singular->invert();
    EXPECT_EQ(values(singular.get()), (std::vector<float>{1, 2, 2, 4, 0, 0}));
    EXPECT_TRUE(log.contains("KTAffineTransform::invert(): determinant of matrix is 0, cannot invert."));
    EXPECT_EQ(values(singular->getInvertedTransform()), (std::vector<float>{1, 2, 2, 4, 0, 0}));
}

TEST_F(KTPathAndTransformTest, RotationByNinetyDegreesInSinglePrecision)
{
    KTRef<KTAffineTransform> t = transform(1, 0, 0, 1, 0, 0);
    t->rotateByDegrees(90);
    // In single precision this cosine is a tiny number rather than 0, while the sine rounds to 1.
    // The exact comparison therefore depends on the angle being rounded to float before the cosine
    // is taken.
    const float cosine = std::cos(float(M_PI / 2));
    EXPECT_EQ(values(t.get()), (std::vector<float>{cosine, 1, -1, cosine, 0, 0}));
    const _KTPoint p = t->transformPoint(KTMakePoint(1, 0));
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    // A size swaps its sides under a quarter turn and stays positive: mapped like a point, the
    // width would come out near -5.
    const _KTSize s = t->transformSize(KTMakeSize(10, 5));
    EXPECT_NEAR(s.width, 5, 1e-5);
    EXPECT_NEAR(s.height, 10, 1e-5);
    EXPECT_GE(s.width, 0);
}

TEST_F(KTPathAndTransformTest, EqualityNeedsTheClassAndAllSixValues)
{
    KTRef<KTAffineTransform> a = transform(1, 2, 3, 4, 5, 6);
    // The temporary transform lives until the end of the statement, so the raw pointer stays valid
    // during the comparison.
    EXPECT_TRUE(a->isEqualTo(transform(1, 2, 3, 4, 5, 6).get()));
    EXPECT_FALSE(a->isEqualTo(transform(1, 2, 3, 4, 5, 7).get()));
    // Null and an object of another class must both answer false.
    EXPECT_FALSE(a->isEqualTo(nullptr));
    EXPECT_FALSE(a->isEqualTo(KTColor::blackColor()));
}

} // namespace
