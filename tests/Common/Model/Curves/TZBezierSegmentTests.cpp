/*
 * Checks single segments, the joint between two neighbours, and reading segments from archives. A
 * segment has four points, numbered 0 for the start, 1 and 2 for the control points and 3 for the
 * end; moves and smoothing address them by these numbers. A joint is stored twice, as the end of
 * one segment and the start of the next, so most chain tests change one segment and then look at
 * the other. Angles and lengths of the control vectors, taken from the joint outwards, show
 * whether it is still smooth.
 */
#include "CurveTestSupport.h"

#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"

#include <limits>
#include <string>

namespace {

class BezierSegmentTest : public ModelTest {};

TEST_F(BezierSegmentTest, ANewSegmentIsTheRisingDiagonal)
{
    KTRef<TZBezierSegment> s = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    EXPECT_POINT_NEAR(s->startPoint(), 0, 0, 0);
    EXPECT_POINT_NEAR(s->startControlPoint(), 0.2, 0.2, 0);
    EXPECT_POINT_NEAR(s->endControlPoint(), 0.8, 0.8, 0);
    EXPECT_POINT_NEAR(s->endPoint(), 1, 1, 0);
    EXPECT_TRUE(s->checkCurve());
    EXPECT_NEAR(s->getYforX(0.5, 1e-9, 20), 0.5, 1e-9);
    // An index outside 0 to 3 gives the zero point.
    EXPECT_POINT_NEAR(s->getPoint(7), 0, 0, 0);
}

TEST_F(BezierSegmentTest, SolvingReturnsTheEndsOutsideTheRange)
{
    // At or beyond an end the stored end value is returned as it is, which is why these
    // comparisons are exact: x = 0.5 lies before the start at 1 and gives its y, 2.
    auto s = makeSegment({1, 2}, {2, 2.5}, {3, 5}, {4, 7});
    EXPECT_EQ(s->getYforX(0.5, 1e-9, 20), 2);
    EXPECT_EQ(s->getYforX(1, 1e-9, 20), 2);
    EXPECT_EQ(s->getYforX(9, 1e-9, 20), 7);
    EXPECT_EQ(s->getXforY(7, 1e-9, 20), 4);
    EXPECT_EQ(s->getXforY(-3, 1e-9, 20), 1);
    // Solving y for x and then x for that y must lead back to the same x.
    double y = s->getYforX(2.5, 1e-9, 60);
    EXPECT_NEAR(s->getXforY(y, 1e-9, 60), 2.5, 1e-6);
}

TEST_F(BezierSegmentTest, AnUnreachableToleranceStillEndsNearTheAnswer)
{
    auto s = makeSegment({0, 0}, {1, 3}, {2, 1}, {3, 3});
    // A tolerance of 0 is not expected to be met, so the step limit has to end the search. Forty
    // steps come within 1e-9 of the reference, while a single step is still visibly off.
    double precise = s->getYforX(1.1, 1e-12, 200);
    EXPECT_NEAR(s->getYforX(1.1, 0, 40), precise, 1e-9);
    EXPECT_GT(std::fabs(s->getYforX(1.1, 0, 1) - precise), 1e-6);
}

TEST_F(BezierSegmentTest, MonotonyTest)
{
    struct Case {
        _TZBezierPoint p0, p1, p2, p3;
        bool rises;
    };
    // The check passes only if both x and y advance along the whole curve. In the fourth case the
    // points step by 3, -5 and 3 in x, which turns the curve back in the middle. In the last one
    // the y steps are 2, 0 and 1; level control points are fine as long as the curve itself keeps
    // rising.
    const Case cases[] = {
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, true},
        {{0, 0}, {1, 1}, {2, 2}, {0, 3}, false},   // same x at both ends
        {{0, 0}, {1, 1}, {2, 2}, {3, 0}, false},   // same y at both ends
        {{0, 0}, {3, 0.5}, {-2, 2.5}, {1, 3}, false}, // x folds back inside
        {{0, 0}, {0.1, 2}, {0.2, 2}, {3, 3}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeSegment(c.p0, c.p1, c.p2, c.p3)->checkCurve(), c.rises);
}

TEST_F(BezierSegmentTest, LinearSegmentsIgnoreTheirControlPointsOnlyInEvaluation)
{
    // These control points fold the curve back in x. Once it is linear, only the end points count,
    // so x = 1 gives y = 1.
    auto s = makeSegment({0, 0}, {5, -4}, {-3, 8}, {2, 2});
    EXPECT_FALSE(s->checkCurve());
    s->setLinear(true);
    EXPECT_TRUE(s->checkCurve());
    EXPECT_NEAR(s->getYforX(1, 1e-9, 40), 1, 1e-7);
    // The copy takes over the stored control points too, although a linear segment doesn't
    // evaluate them.
    TZBezierSegment* copy = static_cast<TZBezierSegment*>(s->copy());
    EXPECT_TRUE(copy->isLinear());
    EXPECT_POINT_NEAR(copy->startControlPoint(), 5, -4, 0);
}

class ChainTest : public ModelTest {
protected:
    // Two straight segments (0,0)-(1,1)-(2,2) joined smoothly in a curve.
    void SetUp() override
    {
        ModelTest::SetUp();
        first = makeLine({0, 0}, {1, 1});
        second = makeLine({1, 1}, {2, 2});
        // The order of these calls is the order in the chain: the end of first and the start of
        // second form the joint at (1, 1).
        first->addToBezierCurve(holder.curve);
        second->addToBezierCurve(holder.curve);
    }
    CurveHolder holder;
    KTRef<TZBezierSegment> first, second;
};

TEST_F(ChainTest, ControlPointMovesTurnTheOppositeOneAtSmoothJoints)
{
    // With false as the last argument, the opposite control point turns with the moved one but
    // keeps its own distance from the joint.
    double oppositeLength = lengthOf(first->endControlPoint() - second->startPoint());
    ASSERT_TRUE(second->movePointBy(1, {0, 0.2}, false));
    _TZBezierPoint moved = second->startControlPoint() - second->startPoint();
    _TZBezierPoint opposite = first->endControlPoint() - second->startPoint();
    EXPECT_NEAR(lengthOf(opposite), oppositeLength, 1e-12);
    // The moved vector points up and to the right, so its angle minus pi stays in the range of the
    // angle function and needs no wrapping.
    EXPECT_NEAR(angleOf(opposite), angleOf(moved) - M_PI, 1e-12);

    // With true, the opposite vector also changes its length, so that the ratio between the two
    // stays the same.
    double ratio = lengthOf(opposite) / lengthOf(moved);
    ASSERT_TRUE(second->movePointBy(1, {0.1, 0.05}, true));
    moved = second->startControlPoint() - second->startPoint();
    opposite = first->endControlPoint() - second->startPoint();
    EXPECT_NEAR(lengthOf(opposite) / lengthOf(moved), ratio, 1e-12);

    // At a corner the two control points are independent, so the neighbour's must not move at all.
    second->setStartPointSmooth(false);
    _TZBezierPoint before = first->endControlPoint();
    ASSERT_TRUE(second->movePointBy(1, {0, 0.05}, false));
    EXPECT_POINT_NEAR(first->endControlPoint(), before.x, before.y, 0);
}

TEST_F(ChainTest, JointMovesCarryTheNeighbourAndFoldingIsRefused)
{
    ASSERT_TRUE(second->movePointBy(0, {0.1, 0}, false));
    EXPECT_POINT_NEAR(first->endPoint(), 1.1, 1, 1e-12);
    EXPECT_POINT_NEAR(second->startPoint(), 1.1, 1, 1e-12);

    // Dragging the joint far left folds the first segment: taken back.
    EXPECT_FALSE(second->movePointBy(0, {-1.5, 0}, false));
    EXPECT_POINT_NEAR(first->endPoint(), 1.1, 1, 1e-12);
    EXPECT_POINT_NEAR(second->startPoint(), 1.1, 1, 1e-12);
    // The control point followed the joint's first move by 0.1. The refused move has to restore it
    // as well as the joint.
    EXPECT_POINT_NEAR(first->endControlPoint(), 1.1 - 1.0 / 3, 1 - 1.0 / 3, 1e-12);

    // Without the check the same move stays.
    second->disableCurveCheck();
    EXPECT_TRUE(second->movePointBy(0, {-1.5, 0}, false));
    // The joint is now at x = -0.4 while first still starts at 0, so first runs backwards and its
    // check fails. That is enough to make the whole condition false.
    EXPECT_FALSE(second->reenableCurveCheckAndCalcCoefficients() && first->checkCurve());
}

// The root of a chain, owning the undo manager.
class SegmentUndoRoot : public KTModelObject {
public:
    KTUndoManager* manager = KTNewObject<KTUndoManager>();
    ~SegmentUndoRoot() override { manager->release(); }
    KTUndoManager* getUndoManager() override { return manager; }
};

TEST_F(ChainTest, UndoingARefusedMoveLeavesThePointsWhereTheyWere)
{
    KTRef<SegmentUndoRoot> root = KTRef<SegmentUndoRoot>::adopt(static_cast<SegmentUndoRoot*>((new SegmentUndoRoot)->_initNewObject()));
    // The segments reach the undo manager through their superobject, so both need the root before
    // the move that is to be recorded.
    first->_setSuperobject(root.get());
    second->_setSuperobject(root.get());
    // The frames opened before and after the move enclose it, so one undo takes back exactly what
    // it recorded.
    root->manager->newUndoFrame();
    ASSERT_FALSE(second->movePointBy(0, {-2, 0}, false));
    root->manager->newUndoFrame();
    root->manager->undo();
    // Undoing a move that was already taken back must not shift the joint a second time.
    EXPECT_POINT_NEAR(first->endPoint(), 1, 1, 0);
    EXPECT_POINT_NEAR(second->startPoint(), 1, 1, 0);
    EXPECT_POINT_NEAR(second->startControlPoint(), 1 + 1.0 / 3, 1 + 1.0 / 3, 1e-12);
    // An accepted move shows that undo works here at all: the end goes to (2.5, 2.5) and returns
    // to (2, 2).
    ASSERT_TRUE(second->movePointBy(3, {0.5, 0.5}, false));
    root->manager->newUndoFrame();
    root->manager->undo();
    EXPECT_POINT_NEAR(second->endPoint(), 2, 2, 0);
    // The recorded calls hold the segments and their root: drop them first.
    root->manager->freezeMethodInvocations();
    root->manager->clearStack();
    first->_setSuperobject(nullptr);
    second->_setSuperobject(nullptr);
}

TEST_F(ChainTest, SmoothingAJoint)
{
    // Only an end point that has a neighbour can be smoothed. Points 1 and 2 are control points,
    // and the chain's outer ends, 0 of first and 3 of second, have nothing beyond them.
    EXPECT_FALSE(first->setControlPointsSmooth(1));
    EXPECT_FALSE(first->setControlPointsSmooth(2));
    EXPECT_FALSE(second->setControlPointsSmooth(3));
    EXPECT_FALSE(first->setControlPointsSmooth(0));
    // Bend the joint, then smooth it: the two control vectors become opposite
    // and equally long.
    first->setEndControlPointTo({0.9, 0.5});
    ASSERT_TRUE(second->setControlPointsSmooth(0));
    _TZBezierPoint in = first->endControlPoint() - first->endPoint();
    _TZBezierPoint out = second->startControlPoint() - second->startPoint();
    EXPECT_NEAR(lengthOf(in), lengthOf(out), 1e-12);
    // Either angle may be the larger one, so only the size of the difference is compared.
    EXPECT_NEAR(std::fabs(angleOf(in) - angleOf(out)), M_PI, 1e-9);
}

TEST_F(ChainTest, AStraightJointStaysStraightWhenSmoothed)
{
    // Point 3 of first is the same joint as point 0 of second, so it can be smoothed from either
    // side.
    ASSERT_TRUE(first->setControlPointsSmooth(3));
    EXPECT_NEAR(angleOf(second->startControlPoint() - second->startPoint()), M_PI / 4, 1e-9);
    EXPECT_NEAR(angleOf(first->endControlPoint() - first->endPoint()), M_PI / 4 - M_PI, 1e-9);
}

TEST_F(ChainTest, MovingTheStartAlongTheCurve)
{
    // The outer control vectors are noted before the move. Their lengths may change, but their
    // directions must not, or the curve would leave its ends at another angle.
    _TZBezierPoint firstStartDirection = first->startControlPoint() - first->startPoint();
    _TZBezierPoint secondEndDirection = second->endControlPoint() - second->endPoint();
    // Height 0.5 is halfway along first, so first becomes shorter and second takes over the rest
    // of it.
    ASSERT_TRUE(second->moveStartPointOnCurveToY(0.5, 2e-5));
    EXPECT_NEAR(second->startPoint().y, 0.5, 2e-5);
    EXPECT_POINT_NEAR(first->endPoint(), second->startPoint().x, second->startPoint().y, 0);
    EXPECT_NEAR(angleOf(first->startControlPoint() - first->startPoint()), angleOf(firstStartDirection), 1e-12);
    EXPECT_NEAR(angleOf(second->endControlPoint() - second->endPoint()), angleOf(secondEndDirection), 1e-12);
    _TZBezierPoint in = first->endControlPoint() - first->endPoint();
    _TZBezierPoint out = second->startControlPoint() - second->startPoint();
    EXPECT_NEAR(std::fabs(angleOf(in) - angleOf(out)), M_PI, 1e-6);

    // The target must lie strictly between the previous segment's start and this segment's end,
    // and differ from the present start. Otherwise nothing would move or one segment would shrink
    // to nothing.
    EXPECT_FALSE(second->moveStartPointOnCurveToY(second->startPoint().y, 2e-5));
    EXPECT_FALSE(second->moveStartPointOnCurveToY(0, 2e-5));   // the previous start
    EXPECT_FALSE(second->moveStartPointOnCurveToY(2, 2e-5));   // this end
}

TEST_F(BezierSegmentTest, SplittingKeepsTheOuterEndsAndDirections)
{
    CurveHolder holder;
    auto s = makeSegment({0, 0}, {0.5, 0.1}, {1.5, 1.9}, {2, 2});
    s->addToBezierCurve(holder.curve);
    // The split segment keeps the front part, and the new one is returned and placed right after
    // it.
    TZBezierSegment* second = holder->splitSegment_at(s.get(), 0.4, 0.3, 0.3, 10, 10);
    ASSERT_EQ(holder.count(), 2);
    EXPECT_EQ(holder.at(1), second);
    EXPECT_POINT_NEAR(s->startPoint(), 0, 0, 0);
    EXPECT_POINT_NEAR(second->endPoint(), 2, 2, 1e-12);
    EXPECT_POINT_NEAR(s->endPoint(), second->startPoint().x, second->startPoint().y, 0);
    // The outer control vectors keep the directions of the undivided curve, (0.5, 0.1) at the
    // start and (-0.5, -0.1) at the end. At the cut the two inner vectors must be opposite, and
    // both sides are marked smooth.
    EXPECT_NEAR(angleOf(s->startControlPoint() - s->startPoint()), std::atan2(0.1, 0.5), 1e-12);
    EXPECT_NEAR(angleOf(second->endControlPoint() - second->endPoint()), std::atan2(-0.1, -0.5), 1e-12);
    _TZBezierPoint in = s->endControlPoint() - s->endPoint();
    _TZBezierPoint out = second->startControlPoint() - second->startPoint();
    EXPECT_NEAR(std::fabs(angleOf(in) - angleOf(out)), M_PI, 1e-9);
    EXPECT_TRUE(s->endPointIsSmooth());
    EXPECT_TRUE(second->startPointIsSmooth());
    EXPECT_TRUE(s->checkCurve());
    EXPECT_TRUE(second->checkCurve());
}

TEST_F(BezierSegmentTest, JoiningInitialisersNeedTheirNeighbours)
{
    LogLines log;
    KTRef<TZBezierSegment> s = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    // A missing neighbour gives null and one log line for each call. The third call has its first
    // neighbour and lacks only the second.
    EXPECT_EQ(s->initAfterEndOfSegment_toEndPoint(nullptr, {1, 1}, true), nullptr);
    EXPECT_EQ(s->initBeforeStartOfSegment_toStartPoint(nullptr, {1, 1}, true), nullptr);
    EXPECT_EQ(s->initConnectingSegment_toSegment(s.get(), nullptr, true), nullptr);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[0].find("TZBezierSegment::initAfterEndOfSegment_toEndPoint: No Segment!"), std::string::npos);
    EXPECT_NE(log.lines[2].find("TZBezierSegment::initConnectingSegment_toSegment: No Segment!"), std::string::npos);
    EXPECT_POINT_NEAR(s->endPoint(), 1, 1, 0);
}

TEST_F(BezierSegmentTest, ContinuingASegmentSmoothly)
{
    auto previous = makeLine({0, 0}, {1, 1});
    KTRef<TZBezierSegment> next = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    // The new segment starts at the end of the previous one and mirrors its last control vector,
    // in both direction and length.
    next->initAfterEndOfSegment_toEndPoint(previous.get(), {3, 2}, true);
    EXPECT_POINT_NEAR(next->startPoint(), 1, 1, 0);
    EXPECT_POINT_NEAR(next->endPoint(), 3, 2, 0);
    _TZBezierPoint in = previous->endControlPoint() - previous->endPoint();
    _TZBezierPoint out = next->startControlPoint() - next->startPoint();
    EXPECT_NEAR(lengthOf(in), lengthOf(out), 1e-12);
    EXPECT_NEAR(std::fabs(angleOf(in) - angleOf(out)), M_PI, 1e-9);
    EXPECT_TRUE(next->checkCurve());

    KTRef<TZBezierSegment> corner = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    // Smoothness is kept on both sides of a joint, so starting with a corner also clears the flag
    // at the end of the earlier segment.
    corner->initAfterEndOfSegment_toEndPoint(next.get(), {4, 5}, false);
    EXPECT_FALSE(corner->startPointIsSmooth());
    EXPECT_FALSE(next->endPointIsSmooth());
}

TEST_F(BezierSegmentTest, MembershipAssertions)
{
    KTRef<TZBezierSegment> s = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    // Failed assertions arrive as exceptions whose reason contains the failed expression, so the
    // tests look for the name of the checked argument or field in it.
    KTException* caught = KTCatchException([&] { s->addToBezierCurve(nullptr); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("aCurve"), std::string::npos);
    caught = KTCatchException([&] { s->_removeFromBezierCurve(); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("_containingBezierCurve"), std::string::npos);
    CurveHolder holder;
    auto stranger = makeLine({0, 0}, {1, 1});
    // The segment to insert after is not in this curve. The assertion must fail before anything is
    // added, so the curve stays empty.
    caught = KTCatchException([&] { s->insertInBezierCurveAfterSegment(holder.curve, stranger.get()); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("aCurve->bezierSegments()->containsObject(prevSeg)"), std::string::npos);
    EXPECT_EQ(holder.count(), 0);
}

TEST_F(BezierSegmentTest, ArchivesOfEveryVersion)
{
    auto s = makeSegment({1, 2}, {1.5, 2.5}, {2.5, 3.5}, {3, 4});
    // The flag is set to false so that the round trip proves it was stored, not just left at its
    // default.
    s->setEndPointSmooth(false);
    TZBezierSegment* back = archiveRoundTrip(s.get());
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_POINT_NEAR(back->getPoint(i), s->getPoint(i).x, s->getPoint(i).y, 0);
    EXPECT_FALSE(back->endPointIsSmooth());

    // Version 1: float points in samples at 44.1 kHz, no superobject.
    ScriptedCoder* coder = ScriptedCoder::make();
    coder->versions["TZBezierSegment"] = 1;
    // Dividing by 44100 gives seconds: 44100 and 88200 become (1, 2), and 132300 and 176400 become
    // (3, 4).
    for (_KTPoint p : {_KTPoint{44100, 88200}, _KTPoint{66150, 110250}, _KTPoint{88200, 132300}, _KTPoint{132300, 176400}})
        coder->values.emplace_back(p);
    for (bool flag : {true, false, false, true})
        coder->values.emplace_back(flag);
    KTRef<TZBezierSegment> old = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    old->initWithCoder(coder);
    EXPECT_POINT_NEAR(old->startPoint(), 1, 2, 1e-9);
    EXPECT_POINT_NEAR(old->endPoint(), 3, 4, 1e-9);
    EXPECT_FALSE(old->endPointIsSmooth());
    // Every scripted value must have been used; a leftover would mean the reader expects another
    // layout.
    EXPECT_EQ(coder->position, coder->values.size());
    coder->release();
}

// Points read far off are kept within the largest coordinate; a point that
// is no number refuses the archive and leaves the straight curve.
TEST_F(BezierSegmentTest, PointsReadFarOffAreClampedAndOnesOfNoNumberRefused)
{
    const double far = TZBezierSegment::kMaximumCoordinate;
    // The value stands in for the x of the start point, and start is where that point must be
    // after reading.
    struct Case {
        const char* what;
        double value;
        bool refused;
        _TZBezierPoint start;
    };
    const Case cases[] = {
        {"far after", 1e307, false, {far, 2}},
        {"far before", -1e300, false, {-far, 2}},
        {"no number", std::numeric_limits<double>::quiet_NaN(), true, {0, 0}},
        {"infinite", std::numeric_limits<double>::infinity(), true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCoder* coder = ScriptedCoder::make();
        coder->versions["TZBezierSegment"] = TZBezierSegment::kClassVersion;
        // Four points as pairs of x and y, of which only the first x changes from case to case.
        for (double v : {c.value, 2.0, 1.5, 2.5, 2.5, 3.5, 3.0, 4.0})
            coder->values.emplace_back(v);
        for (bool flag : {true, true, false, true})
            coder->values.emplace_back(flag);
        // This layout ends with an object entry, null here, which the version 1 script above
        // doesn't have.
        coder->values.emplace_back(static_cast<KTObject*>(nullptr));
        KTRef<TZBezierSegment> read = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
        read->initWithCoder(coder);
        // A cancel reason must be present exactly when the archive is refused. Clamping alone
        // doesn't cancel the reading.
        EXPECT_EQ(coder->cancelReason.empty(), !c.refused);
        EXPECT_POINT_NEAR(read->startPoint(), c.start.x, c.start.y, 0);
        coder->release();
    }
}

TEST_F(BezierSegmentTest, SourceWaveOffsetsMoveOnlyY)
{
    auto s = makeLine({0, 0}, {3, 3});
    // With false only y moves: (0, 0) becomes (0, 2.5). With true x moves by the same amount, so
    // the end goes from (3, 5.5) to (4, 6.5).
    s->offsetPositionForChangedSourceWaveBy(2.5, false);
    EXPECT_POINT_NEAR(s->startPoint(), 0, 2.5, 0);
    EXPECT_POINT_NEAR(s->endControlPoint(), 2, 4.5, 1e-12);
    s->offsetPositionForChangedSourceWaveBy(1, true);
    EXPECT_POINT_NEAR(s->endPoint(), 4, 6.5, 0);
}

} // namespace
