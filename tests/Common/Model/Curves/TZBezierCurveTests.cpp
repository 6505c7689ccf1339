/*
 * Checks curves as ordered chains of segments, in which each segment starts where the one before
 * it ends. A test builds a chain in a CurveHolder, calls one operation on the curve, and compares
 * the number of segments, their order and their end points. Operations that find nothing to do are
 * expected to return null or leave the chain as it was, except appending at the end of an empty
 * curve, which raises an exception.
 */
#include "CurveTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"

namespace {

class BezierCurveTest : public ModelTest {};

TEST_F(BezierCurveTest, DefaultSegmentsAreThreeStraightPieces)
{
    CurveHolder holder;
    holder->initWithDefaultSegments(2);
    ASSERT_EQ(holder.count(), 3);
    // The argument is the length of each piece, so for 2 they start at -2, 0 and 2. Their first
    // control points lie a third of the way along, 2/3 after the start.
    const double starts[] = {-2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_POINT_NEAR(holder.at(i)->startPoint(), starts[i], starts[i], 0);
        EXPECT_POINT_NEAR(holder.at(i)->endPoint(), starts[i] + 2, starts[i] + 2, 0);
        EXPECT_POINT_NEAR(holder.at(i)->startControlPoint(), starts[i] + 2.0 / 3, starts[i] + 2.0 / 3, 1e-12);
    }
    EXPECT_NEAR(holder->getYforX(1, 1e-9, 20), 1, 1e-9);
    EXPECT_TRUE(holder.at(1)->isFirst() == false && holder.at(0)->isFirst() && holder.at(2)->isLast());
}

TEST_F(BezierCurveTest, SolvingOverTheChain)
{
    CurveHolder holder;
    // A curve without segments answers 0 instead of failing.
    EXPECT_EQ(holder->getYforX(3, 1e-9, 20), 0);
    holder->initFromPoint_toPoint({1, 2}, {3, 6});
    holder->appendAtEndToPoint({5, 7}, false);
    // Outside the chain the nearest end's value comes back, 2 before x = 1 and 7 after x = 5.
    EXPECT_EQ(holder->getYforX(0, 1e-9, 20), 2);
    EXPECT_EQ(holder->getYforX(9, 1e-9, 20), 7);
    EXPECT_EQ(holder->getYforX(3, 1e-9, 20), 6); // the segment that ends at the joint
    // The first line climbs 4 over 2 units of x, so x = 2 gives 4. Going back, 6.5 is halfway up
    // the second line, at x = 4.
    EXPECT_NEAR(holder->getYforX(2, 1e-9, 60), 4, 1e-7);
    EXPECT_NEAR(holder->getXforY(6.5, 1e-9, 60), 4, 1e-6);
}

TEST_F(BezierCurveTest, SplittingAtACoordinate)
{
    CurveHolder holder;
    holder->initWithDefaultSegments(1);
    // The chain runs from -1 to 2. Its very start leaves nothing to cut off, and 7 is beyond its
    // end.
    EXPECT_EQ(holder->splitCurveAtX_withTolerance(-1, 2e-5, 0.3, 0.3, 1, 1), nullptr);
    EXPECT_EQ(holder->splitCurveAtX_withTolerance(7, 2e-5, 0.3, 0.3, 1, 1), nullptr);
    // 0.5 is inside the middle piece. The old segment keeps the part before the cut and the
    // returned one takes the part after it, at index 2.
    TZBezierSegment* cut = holder->splitCurveAtX_withTolerance(0.5, 2e-5, 0.3, 0.3, 1, 1);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(holder.count(), 4);
    EXPECT_EQ(holder.at(2), cut);
    EXPECT_NEAR(cut->startPoint().x, 0.5, 2e-5);
    // At a joint's x the segment that ends there is cut at (nearly) its end.
    TZBezierSegment* atJoint = holder->splitCurveAtY_withTolerance(0, 2e-5, 0.3, 0.3, 1, 1);
    ASSERT_NE(atJoint, nullptr);
    EXPECT_EQ(holder.at(1), atJoint);
    EXPECT_NEAR(atJoint->startPoint().y, 0, 2e-5);
}

TEST_F(BezierCurveTest, ReplacingARunByOneSegment)
{
    CurveHolder holder;
    holder->initWithDefaultSegments(3);
    // The test needs its own references, because merging takes a and b out of the curve and they
    // are read afterwards.
    KTRef<TZBezierSegment> a = KTRef<TZBezierSegment>::retain(holder.at(0));
    KTRef<TZBezierSegment> b = KTRef<TZBezierSegment>::retain(holder.at(1));
    KTRef<TZBezierSegment> c = KTRef<TZBezierSegment>::retain(holder.at(2));
    // The run must be in chain order, without gaps and not empty. Each of these three breaks one
    // of those rules and must leave the chain unchanged.
    EXPECT_EQ(holder->replaceSegmentsByBestApproximation(KTList::createWithObjects(b.get(), a.get(), nullptr)), nullptr);
    EXPECT_EQ(holder->replaceSegmentsByBestApproximation(KTList::createWithObjects(a.get(), c.get(), nullptr)), nullptr);
    EXPECT_EQ(holder->replaceSegmentsByBestApproximation(KTList::getEmptyList()), nullptr);
    EXPECT_EQ(holder.count(), 3);

    // The merged start handle gets half the sum of the four old handle lengths: four handles of
    // length 1 would give 2.
    double total = a->startControlPointDistance() + a->endControlPointDistance() + b->startControlPointDistance() + b->endControlPointDistance();
    TZBezierSegment* merged = holder->replaceSegmentsByBestApproximation(KTList::createWithObjects(a.get(), b.get(), nullptr));
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(holder.count(), 2);
    EXPECT_EQ(holder.at(0), merged);
    EXPECT_EQ(holder.at(1), c.get());
    EXPECT_POINT_NEAR(merged->startPoint(), -3, -3, 0);
    EXPECT_POINT_NEAR(merged->endPoint(), 3, 3, 0);
    EXPECT_NEAR(merged->startControlPointDistance(), total / 2, 1e-12);
    EXPECT_NEAR(angleOf(merged->startControlPoint() - merged->startPoint()), M_PI / 4, 1e-12);
    EXPECT_EQ(a->containingBezierCurve(), nullptr);
}

TEST_F(BezierCurveTest, ClosedCurvesTakeNoMoreSegments)
{
    CurveHolder holder;
    holder->initFromPoint_toPoint({0, 0}, {1, 1});
    holder->appendAtEndToPoint({2, 0}, true);
    // Closing adds a third segment from (2, 0) back to the first start point, (0, 0).
    holder->closePath(false);
    ASSERT_EQ(holder.count(), 3);
    EXPECT_TRUE(holder->isClosed());
    EXPECT_POINT_NEAR(holder.at(2)->endPoint(), 0, 0, 0);
    // Once closed, the curve ignores appending at either end and a second closing.
    holder->appendAtEndToPoint({5, 5}, true);
    holder->appendAtStartFromPoint({-5, -5}, true);
    holder->closePath(true);
    EXPECT_EQ(holder.count(), 3);
    // Resetting opens the curve but keeps its three segments, so the next append makes four.
    holder->resetCurve();
    EXPECT_FALSE(holder->isClosed());
    holder->appendAtStartFromPoint({-5, -5}, true);
    EXPECT_EQ(holder.count(), 4);
    EXPECT_POINT_NEAR(holder.at(0)->startPoint(), -5, -5, 0);
}

TEST_F(BezierCurveTest, AppendingToAnEmptyCurveFails)
{
    CurveHolder holder;
    LogLines log;
    KTException* caught = KTCatchException([&] { holder->appendAtEndToPoint({1, 1}, true); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTAssertionException");
    // The segment that could not be made is what the addition fails on.
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("this != 0"), std::string::npos);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("No Segment!"), std::string::npos);
    EXPECT_EQ(holder.count(), 0);
    // Unlike appending at the end, these two calls on an empty curve quietly do nothing.
    holder->appendAtStartFromPoint({1, 1}, true);
    holder->closePath(true);
    EXPECT_EQ(holder.count(), 0);
}

TEST_F(BezierCurveTest, HitTestingFindsTheFirstSegmentInOrder)
{
    CurveHolder holder;
    holder->initWithDefaultSegments(1);
    int index = -1;
    // The point (0, 0) is both the end of the first piece and the start of the second. The earlier
    // segment wins, so the index is 3, its end point, and not 0.
    EXPECT_EQ(holder->getSegmentPointHitByPointWithTolerance({0.02f, 0.0f}, 0.05f, &index), holder.at(0));
    EXPECT_EQ(index, 3);
    // The middle piece's second control point is at about (0.667, 0.667), within 0.05 of the
    // tested point.
    EXPECT_EQ(holder->getSegmentPointHitByPointWithTolerance({0.68f, 0.65f}, 0.05f, &index), holder.at(1));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(holder->getSegmentPointHitByPointWithTolerance({0.5f, 0.0f}, 0.05f, &index), nullptr);
}

TEST_F(BezierCurveTest, RemovingASegmentThatIsNotAMemberDoesNothing)
{
    CurveHolder holder;
    holder->initWithDefaultSegments(1);
    auto stranger = makeLine({0, 0}, {1, 1});
    holder->removeSegment(stranger.get());
    EXPECT_EQ(holder.count(), 3);
    holder->removeSegment(holder.at(1));
    EXPECT_EQ(holder.count(), 2);
}

} // namespace
