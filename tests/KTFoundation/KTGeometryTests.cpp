/*
 * Checks the point and rectangle functions against literal floats, mostly through one helper that
 * compares the four fields. The cases treat a rectangle as a grid of whole cells, so its last
 * column is x + width - 1.
 */
#include "KTFoundation/Runtime/KTGeometry.h"

#include <gtest/gtest.h>

static void expectRect(_KTRect r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

TEST(KTGeometry, PointInRectUsesInclusiveLastColumnAndRow)
{
    // The cells run from 10 to 14 across and from 20 to 24 down, so 14 is inside while 14.5 and 15
    // are not.
    const _KTRect r{10, 20, 5, 5};
    struct Case { _KTPoint p; bool inside; } cases[] = {
        {{14, 24}, true}, {{10, 20}, true}, {{15, 24}, false}, {{14, 25}, false}, {{14.5f, 24}, false}, {{9.9f, 20}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KTPointInRect(c.p, r), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(KTPointInRect({0, 0}, _KTRect{0, 0, 0, 10})) << "a zero-width rectangle covers nothing";
}

TEST(KTGeometry, IntersectionOfRectangles)
{
    expectRect(KTIntersectionRect({0, 0, 10, 10}, {9, 9, 10, 10}), 9, 9, 1, 1);
    // Rectangles that only share an edge do not overlap, and the result is all zeros.
    expectRect(KTIntersectionRect({0, 0, 10, 10}, {10, 0, 10, 10}), 0, 0, 0, 0);
    // A zero-width rectangle inside another: no area, but it still intersects.
    _KTRect thin{5, 2, 0, 4};
    expectRect(KTIntersectionRect(thin, {0, 0, 10, 10}), 5, 2, 0, 4);
    EXPECT_TRUE(KTIntersectsRect(thin, {0, 0, 10, 10}));
    EXPECT_FALSE(KTIntersectsRect({0, 0, 10, 10}, {10, 0, 10, 10}));
}

TEST(KTGeometry, UnionSkipsEmptyRectangles)
{
    expectRect(KTUnionRect({0, 0, 0, 10}, {5, 5, 2, 2}), 5, 5, 2, 2);
    expectRect(KTUnionRect({5, 5, 2, 2}, {0, 0, 10, 0}), 5, 5, 2, 2);
    expectRect(KTUnionRect({0, 0, 0, 10}, {1, 1, -1, 3}), 0, 0, 0, 0);
    expectRect(KTUnionRect({0, 0, 10, 10}, {20, 20, 5, 5}), 0, 0, 25, 25);
}

TEST(KTGeometry, NormalizeEncloseInsetCenterAndDistance)
{
    // A width of -5 from 10 covers cells 10 down to 6, so the new x is 10 - 5 + 1 = 6.
    expectRect(KTNormalizedRect({10, 10, -5, 3}), 6, 10, 5, 3);
    expectRect(KTNormalizedRect({10, 10, 0, -1}), 10, 10, 0, 1);
    // Both points are covered: 3 - 1 + 1 = 3 wide and 8 - 2 + 1 = 7 high.
    expectRect(KTEnclosingRectForPoints({3, 8}, {1, 2}), 1, 2, 3, 7);
    expectRect(KTEnclosingRectForPoints({4, 4}, {4, 4}), 4, 4, 1, 1);
    // A negative inset shrinks: every side moves in by 1, so 10 becomes 8.
    expectRect(KTInsetRect({0, 0, 10, 10}, -1), 1, 1, 8, 8);
    expectRect(KTInsetRect({0, 0, 10, 10}, 2), -2, -2, 14, 14);
    expectRect(KTCenteredRect({0, 0, 10, 10}, {4, 2}), 3, 4, 4, 2);
    EXPECT_FLOAT_EQ(KTDistanceOfPoints({5, 0}, {2, 0}), 3);
    EXPECT_FLOAT_EQ(KTDistanceOfPoints({0, 0}, {3, 4}), 5);
    EXPECT_TRUE(KTContainsRect({0, 0, 10, 10}, {0, 0, 10, 10}));
    EXPECT_FALSE(KTContainsRect({0, 0, 10, 10}, {1, 1, 10, 9}));
}
