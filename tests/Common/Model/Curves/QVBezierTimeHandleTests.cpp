/*
 * Tests the handle that shapes a note's time curve, where x is time in the song and y is time in
 * the source. The slope at the start is the playing speed, and the lengths of the control vectors
 * are the extensions. TimeHandleTest works on single handles, while LinkedHandlesTest joins two in
 * one curve, where an edit to one note can reach the other. The remaining tests cover change
 * messages, copying and reading archives of three versions.
 */
#include "CurveTestSupport.h"

#include "Common/Model/Curves/QVBezierTimeHandle.h"

#include <string>

namespace {

class TimeHandleTest : public ModelTest {
protected:
    static KTRef<QVBezierTimeHandle> make() { return KTRef<QVBezierTimeHandle>::adopt(KTNewObject<QVBezierTimeHandle>()); }
    // A handle whose curve is the straight line from a to b.
    static KTRef<QVBezierTimeHandle> make(_TZBezierPoint a, _TZBezierPoint b)
    {
        auto h = make();
        // Reshapes the segment the handle already owns, so the link from the segment back to the
        // handle stays as it is.
        h->getBezierSegment()->initFromPoint_toPoint(a, b);
        return h;
    }
};

// Two notes' handles linked in one curve, as a wave segment links them.
class LinkedHandlesTest : public TimeHandleTest {
protected:
    void SetUp() override
    {
        TimeHandleTest::SetUp();
        // The first line ends at (1, 1), where the second begins, so the two share a joint. The
        // order of the addToBezierCurve calls is the order of the notes.
        first = make({0, 0}, {1, 1});
        second = make({1, 1}, {2, 2});
        first->getBezierSegment()->addToBezierCurve(holder.curve);
        second->getBezierSegment()->addToBezierCurve(holder.curve);
    }
    // Members are destroyed in reverse order, so the references to the handles go first and the
    // holder then empties the curve.
    CurveHolder holder;
    KTRef<QVBezierTimeHandle> first, second;
};

TEST_F(TimeHandleTest, ANewHandlePlaysAsRecorded)
{
    auto h = make();
    EXPECT_DOUBLE_EQ(h->manualEditedSpeedAngle(), M_PI / 4);
    EXPECT_DOUBLE_EQ(h->getTempoCompensation(), 1);
    EXPECT_DOUBLE_EQ(h->speed(), 1);
    EXPECT_DOUBLE_EQ(h->stretchRatio(), 1);
    // At an angle of pi/4 both parts of the control vector are equal, here 0.2 each: 0.04 + 0.04 =
    // 0.08 under the root.
    EXPECT_NEAR(h->forwardExtension(), std::sqrt(0.08), 1e-15);
    EXPECT_EQ(h->getBezierSegment()->getSuperobject(), h.get());
    EXPECT_EQ(h->backwardExtension(), 0);
}

TEST_F(TimeHandleTest, StretchRatio)
{
    // The ratio is song time over source time: 14 - 10 = 4 against 6 - 4 = 2 gives 2. Without any
    // source span the answer is 1 instead of a division by zero.
    EXPECT_DOUBLE_EQ(make({10, 4}, {14, 6})->stretchRatio(), 2);
    EXPECT_DOUBLE_EQ(make({10, 4}, {14, 4})->stretchRatio(), 1);
}

// The line runs flat at y = 4, so its source span is zero. A move that scaled by this span would
// divide by zero, and the result would spread to the points, the speed and the angles.
TEST_F(TimeHandleTest, ANoteWithoutSourceSpanMovesWithoutNaN)
{
    auto h = make({10, 4}, {14, 4});
    h->getBezierSegment()->disableCurveCheck();
    h->moveSegmentTimePositionBy(0.5);
    EXPECT_FALSE(std::isnan(h->getBezierSegment()->startPoint().x));
    EXPECT_FALSE(std::isnan(h->speed()));
    EXPECT_FALSE(std::isnan(h->endSpeedAngle()));
}

// Two ways of handling bad values: setSpeedAngle moves an angle into the allowed range, while the
// extension setters return false and change nothing. An angle of 2 lies beyond pi/2, about 1.57,
// where time would run backwards.
TEST_F(TimeHandleTest, AnglesAreClampedOrRefused)
{
    auto h = make({0, 0}, {3, 3});
    h->setSpeedAngle(0);
    EXPECT_NEAR(h->speedAngle(), QVBezierTimeHandle::kMinimumAngle, 1e-12);
    h->setSpeedAngle(2);
    EXPECT_NEAR(h->speedAngle(), QVBezierTimeHandle::kMaximumAngle, 1e-9);
    _TZBezierPoint before = h->getBezierSegment()->startControlPoint();
    EXPECT_FALSE(h->_setForwardExtensionAndSpeedAngle(1, 0));
    EXPECT_FALSE(h->setForwardExtension(1e-6));
    EXPECT_FALSE(h->setBackwardExtension(0.5)); // no previous segment
    EXPECT_POINT_NEAR(h->getBezierSegment()->startControlPoint(), before.x, before.y, 0);
}

// No note follows, so the compensation scales the slopes at both ends. The manually edited angle
// leaves the compensation out: the end slope is doubled, yet that angle still belongs to the
// undoubled slope.
TEST_F(TimeHandleTest, TempoCompensationOnTheLastNote)
{
    auto h = make({0, 0}, {3, 3});
    double endSlope = h->endSpeed();
    EXPECT_TRUE(h->setTempoCompensation(2));
    EXPECT_NEAR(h->speed(), 2, 1e-9);
    EXPECT_NEAR(h->endSpeed(), 2 * endSlope, 1e-9);
    EXPECT_NEAR(h->manualEditedEndSpeedAngle(), std::atan(endSlope), 1e-9);
}

// The speed at the start goes from 1 to 1.5, while the end control stays exactly where it was.
TEST_F(LinkedHandlesTest, TempoCompensationOfAFollowedNoteChangesOnlyItsStart)
{
    _TZBezierPoint end = first->getBezierSegment()->endControlPoint();
    // The joint's opposite control turns with the start of the second note,
    // not with the end of the first.
    EXPECT_TRUE(first->setTempoCompensation(1.5));
    EXPECT_NEAR(first->speed(), 1.5, 1e-9);
    EXPECT_POINT_NEAR(first->getBezierSegment()->endControlPoint(), end.x, end.y, 0);
}

TEST_F(TimeHandleTest, ExtensionScalingGoesBothWaysAndTreatsNonPositiveFactorsAsInverted)
{
    auto h = make({0, 0}, {3, 3});
    double forward = h->forwardExtension(), end = h->endBackwardExtension();
    h->changeStartAndEndHandleExtensionsWithFactor(2);
    double grown = h->forwardExtension();
    EXPECT_GT(grown, forward);
    EXPECT_NEAR(h->endBackwardExtension() / end, grown / forward, 1e-9);
    auto g = make({0, 0}, {3, 3});
    g->changeStartAndEndHandleExtensionsWithFactor(0.5);
    EXPECT_LT(g->forwardExtension(), forward);
    // Factors 2 and 0.5 are inverse to each other: if 2 makes the extension q times as long, 0.5
    // makes it f / q, which is f * f / (f * q).
    EXPECT_NEAR(g->forwardExtension(), forward * forward / grown, 1e-12);
    auto z = make({0, 0}, {3, 3});
    auto thousand = make({0, 0}, {3, 3});
    // A factor of zero or less has no inverse to scale by, so -3 has the same effect as the tiny
    // factor 0.001. The angle is kept.
    z->changeStartAndEndHandleExtensionsWithFactor(-3);
    thousand->changeStartAndEndHandleExtensionsWithFactor(0.001);
    EXPECT_NEAR(z->forwardExtension(), thousand->forwardExtension(), 1e-12);
    EXPECT_NEAR(z->speedAngle(), M_PI / 4, 1e-12);
}

TEST_F(TimeHandleTest, ReenablingShortensAFoldedCurveAtMostSixTimes)
{
    auto h = make({0, 0}, {1, 1});
    TZBezierSegment* s = h->getBezierSegment();
    // Long control vectors that overshoot the chord fold the curve.
    h->disableCurveCheck();
    // Control points are given as positions, not as vectors. From the end at (1, 1) the second one
    // is the vector (-2, -0.1), the mirror image of the first.
    s->setStartControlPointTo({2, 0.1});
    s->setEndControlPointTo({-1, 0.9});
    double forward = h->forwardExtension();
    EXPECT_FALSE(h->reenableCurveCheckAndCalcCoefficients());
    // Each try shortens both vectors to 0.9 of their length. After six tries the x part is 2 *
    // 0.531 = 1.06, still longer than the chord's width of 1, so the curve stays folded and the
    // call gives up with false. The shortening keeps the direction, 0.1 / 2 = 0.05.
    EXPECT_NEAR(h->forwardExtension(), forward * std::pow(0.9, 6), 1e-9);
    EXPECT_NEAR(h->speedAngle(), std::atan(0.05), 1e-9);

    // Slightly too long: one or two shortenings straighten it out.
    auto g = make({0, 0}, {1, 1});
    g->disableCurveCheck();
    // Here the first shortening is enough: 1.05 * 0.9 = 0.945 is below 1.
    g->getBezierSegment()->setStartControlPointTo({1.05, 0.3});
    g->getBezierSegment()->setEndControlPointTo({-0.05, 0.7});
    EXPECT_TRUE(g->reenableCurveCheckAndCalcCoefficients());
    EXPECT_TRUE(g->getBezierSegment()->checkCurve());
}

TEST_F(LinkedHandlesTest, MovingTheEndShiftsTheFollowingNote)
{
    _TZBezierPoint secondEndControl = second->getBezierSegment()->endControlPoint();
    EXPECT_TRUE(first->moveExternalEndBy(0.25));
    EXPECT_POINT_NEAR(first->getBezierSegment()->endPoint(), 1.25, 1, 1e-12);
    EXPECT_POINT_NEAR(second->getBezierSegment()->startPoint(), 1.25, 1, 1e-12);
    EXPECT_POINT_NEAR(second->getBezierSegment()->endPoint(), 2.25, 2, 1e-12);
    EXPECT_POINT_NEAR(second->getBezierSegment()->endControlPoint(), secondEndControl.x + 0.25, secondEndControl.y, 1e-12);
    EXPECT_TRUE(first->moveExternalEndTo(1.0));
    EXPECT_POINT_NEAR(second->getBezierSegment()->endPoint(), 2, 2, 1e-12);
}

// The second note stores no backward extension of its own; reading and setting it goes to the end
// control of the note before. The angle at the joint is shared, so setting 0.6 turns both sides
// and the curve keeps no kink.
TEST_F(LinkedHandlesTest, BackwardExtensionBelongsToThePreviousNote)
{
    EXPECT_NEAR(second->backwardExtension(), first->endBackwardExtension(), 0);
    EXPECT_TRUE(second->setBackwardExtension(0.1));
    EXPECT_NEAR(first->endBackwardExtension(), 0.1, 1e-12);
    EXPECT_TRUE(second->_setBackwardExtensionAndSpeedAngle(0.2, 0.6));
    EXPECT_NEAR(second->speedAngle(), 0.6, 1e-12);
    EXPECT_NEAR(first->endSpeedAngle(), 0.6, 1e-12);
}

TEST_F(LinkedHandlesTest, AdaptingThePreviousEndIsOnlyForUnlinkedCurves)
{
    LogLines log;
    // In a linked curve the joint is already common to both notes, so the call is refused and logs
    // one line.
    EXPECT_FALSE(second->adaptPreviousEndPoint(first.get()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cannot be used if segments are alredy connected"), std::string::npos);
    auto a = make({0, 0}, {1, 1});
    auto b = make({1.5, 1.5}, {3, 3});
    // Unlinked, the end of a is moved from (1, 1) onto the start of b at (1.5, 1.5).
    EXPECT_TRUE(b->adaptPreviousEndPoint(a.get()));
    EXPECT_POINT_NEAR(a->getBezierSegment()->endPoint(), 1.5, 1.5, 0);
    EXPECT_FALSE(b->adaptPreviousEndPoint(nullptr));
}

TEST_F(TimeHandleTest, PositionEdits)
{
    auto h = make();
    h->setInitialTimePosition(2);
    EXPECT_POINT_NEAR(h->getBezierSegment()->startPoint(), 2, 2, 0);
    // A new handle spans 100 units, so starting at 2 it ends at 102 on both axes.
    EXPECT_POINT_NEAR(h->getBezierSegment()->endPoint(), 102, 102, 0);
    // Moves the start along x only. Song time becomes 3 while the source time stays 2, and the
    // next edits change the source time.
    EXPECT_TRUE(h->setExternalTimePosition(3));
    EXPECT_DOUBLE_EQ(h->externalTimePosition(), 3);
    EXPECT_DOUBLE_EQ(h->segmentTimePosition(), 2);
    EXPECT_TRUE(h->moveSegmentTimePositionBy(1));
    EXPECT_DOUBLE_EQ(h->segmentTimePosition(), 3);
    EXPECT_TRUE(h->moveSegmentTimePositionTo(10));
    EXPECT_NEAR(h->segmentTimePosition(), 10, 2e-5);
}

// A change travels from the segment to its handle and on to the note. The note must hear of it
// once, as a change of the time handle and not of the curve.
TEST_F(TimeHandleTest, ChangesOfTheCurveReachTheNoteAsTimeHandleChanges)
{
    class Note : public KTModelObject {
    public:
        std::vector<std::string> kinds;
        void modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind) override { kinds.emplace_back(kind->getName()->getCString()); }
    };
    KTRef<Note> note = KTRef<Note>::adopt(static_cast<Note*>((new Note)->_initNewObject()));
    auto h = make();
    h->_setSuperobject(note.get());
    h->getBezierSegment()->setEndPointTo({2, 2});
    ASSERT_EQ(note->kinds.size(), 1u);
    EXPECT_EQ(note->kinds[0], "timeHandleDidChangeKind");
    // Cleared before the note is released, so the handle does not keep pointing to it.
    h->_setSuperobject(nullptr);
}

TEST_F(TimeHandleTest, CopyAndArchive)
{
    auto h = make({1, 2}, {4, 3});
    // Moves angle and compensation off their defaults, so that a value lost in the copy or the
    // archive would show.
    h->offsetForwardExtensionAndSpeedAngleBy(1, 0.1);
    h->_setTempoCompensation(1.25);
    QVBezierTimeHandle* copy = static_cast<QVBezierTimeHandle*>(h->copy());
    // The copy needs a segment of its own that points back to the copy; with a shared one, edits
    // to either handle would change both.
    EXPECT_NE(copy->getBezierSegment(), h->getBezierSegment());
    EXPECT_EQ(copy->getBezierSegment()->getSuperobject(), copy);
    EXPECT_DOUBLE_EQ(copy->manualEditedSpeedAngle(), h->manualEditedSpeedAngle());
    EXPECT_POINT_NEAR(copy->getBezierSegment()->endPoint(), 4, 3, 0);

    QVBezierTimeHandle* back = archiveRoundTrip(h.get());
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->getTempoCompensation(), 1.25);
    EXPECT_DOUBLE_EQ(back->manualEditedSpeedAngle(), h->manualEditedSpeedAngle());
    EXPECT_EQ(back->getBezierSegment()->getSuperobject(), back);
    EXPECT_POINT_NEAR(back->getBezierSegment()->startControlPoint(), h->getBezierSegment()->startControlPoint().x,
        h->getBezierSegment()->startControlPoint().y, 0);
}

TEST_F(TimeHandleTest, OlderArchivesKeepTheDefaultsTheyLack)
{
    struct Case {
        int version;
        bool hasValues;
        bool asFloats;
    };
    // Version 1 holds only the segment, so angle and compensation keep pi/4 and 1. Version 2
    // stores both as floats, version 3 as doubles. The values 0.5 and 2 are exact in either type,
    // so they can be compared as doubles.
    for (Case c : {Case{1, false, false}, Case{2, true, true}, Case{3, true, false}}) {
        ScriptedCoder* coder = ScriptedCoder::make();
        coder->versions["QVBezierTimeHandle"] = c.version;
        KTRef<TZBezierSegment> segment = makeLine({0, 0}, {2, 2});
        segment->retain();
        // Values are read back in the order they are added: the segment, then the angle, then the
        // compensation.
        coder->values.emplace_back(static_cast<KTObject*>(segment.get()));
        if (c.hasValues) {
            if (c.asFloats) {
                coder->values.emplace_back(0.5f);
                coder->values.emplace_back(2.0f);
            } else {
                coder->values.emplace_back(0.5);
                coder->values.emplace_back(2.0);
            }
        }
        KTRef<QVBezierTimeHandle> h = make();
        h->initWithCoder(coder);
        h->awakeAfterUsingCoder(coder);
        EXPECT_EQ(h->getBezierSegment(), segment.get());
        EXPECT_EQ(segment->getSuperobject(), h.get());
        EXPECT_DOUBLE_EQ(h->manualEditedSpeedAngle(), c.hasValues ? 0.5 : M_PI / 4) << c.version;
        EXPECT_DOUBLE_EQ(h->getTempoCompensation(), c.hasValues ? 2.0 : 1.0) << c.version;
        // Every scripted value has to be used up; a read too few would put later objects of a real
        // archive out of step.
        EXPECT_EQ(coder->position, coder->values.size());
        segment->_setSuperobject(nullptr);
        coder->release();
    }
}

} // namespace
