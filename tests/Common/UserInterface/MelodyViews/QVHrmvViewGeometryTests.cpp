// The melody view's time geometry: the room before the first bar, the
// minimal content length, zoom steps, scrolling to a time, who may stop the
// view following the play marker, and the neutral answers without an
// arrangement.
#include "HrmvViewTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <cmath>
#include <limits>

namespace hrmvtest {
namespace {

using Kind = Platform::InputEvent::Kind;

class HrmvGeometryTest : public HrmvViewTest {
protected:
    // Asks the time track on each call instead of keeping a pointer, so a test that has changed
    // the track in between still gets the definition the track holds now.
    QVBarTimeDefinition* firstBar() { return arrangement->getTimeTrack()->getFirstTimeDefinition(); }
};

// The room is a whole number of bars, stepped back from the first bar until at least 500 px lie
// before it. The result counts from time zero, though: in the third case the position ends at -4
// s, which is 8 s or 528 px before the bar at 4 s, but only 4 s or 264 px before zero.
TEST_F(HrmvGeometryTest, TheAnchorLeavesWholeBarsAndFiveHundredPixelsBeforeTheMusic)
{
    // Bars of 2 s (4/4 at 120) and 66 px/s.
    struct Case {
        const char* label;
        double firstBarStart, soundStart;
        float anchor;
    } cases[] = {
        // c = -2, then -4, -6, -8: 132, 264, 396 px are short of 500, 528 is not.
        {"sound at the first bar", 0, 0, 528},
        {"a later sound start does not move it", 0, 9, 528},
        // From 4 s back to 0 (at or before the sound), one bar more, then 500 px.
        {"sound before the first bar", 4, 1, 264},
    };
    // All expected anchors are multiples of one bar's 2 * 66 = 132 px, so with another bar
    // duration the table below would mean nothing.
    ASSERT_DOUBLE_EQ(firstBar()->getBarDuration(), 2);
    for (const Case& c : cases) {
        // The notes of the previous row must go first, or an earlier sound start left in the
        // melody would count in this row as well.
        melody->disposeNotes();
        arrangement->getTimeTrack()->setBarOriginTo(c.firstBarStart);
        addNotes({6000}, 1, c.soundStart);
        EXPECT_FLOAT_EQ(view->getWidthBeforeZero(), c.anchor) << c.label;
    }
}

// Stepping back by bars ends only if each step adds pixels. A negative bar or scale moves the
// wrong way, a scale of 0 adds nothing however many bars are taken, and comparisons of order with
// a duration that is not a number are false, so each of these has to be recognised before the
// stepping and answered with 0.
TEST_F(HrmvGeometryTest, ADegenerateTimeMapOrScaleGivesNoRoomInsteadOfSteppingBackForEver)
{
    addNotes({6000}, 1, 3);
    struct Case {
        const char* label;
        // A 4/4 bar lasts 240 / tempo seconds: 2 s at 120, but 2.4e-28 s at 1e30, so that no
        // practical number of steps would cover 500 px.
        double tempo;
        float pixPerSecond;
    } cases[] = {
        {"negative bar duration", -120, 66},
        {"bar duration not a number", std::numeric_limits<double>::quiet_NaN(), 66},
        {"scale of 0", 120, 0},
        {"negative scale", 120, -66},
        {"a bar too short to move the position", 1e30, 66},
    };
    for (const Case& c : cases) {
        // Each row sets both the tempo and the scale, so the bad value of one row cannot be the
        // cause of the 0 in the next.
        firstBar()->_setTempo(c.tempo);
        view->setPixPerSecond(c.pixPerSecond);
        EXPECT_EQ(view->getWidthBeforeZero(), 0) << c.label;
    }
}

TEST_F(HrmvGeometryTest, TheMinimalDurationOnlyGrowsAndThenByHalfAMinuteMore)
{
    EXPECT_FALSE(view->setMinimalDisplayedDuration(50));
    // A request equal to the present 60 s counts as no growth: it returns false and adapts
    // nothing.
    EXPECT_FALSE(view->setMinimalDisplayedDuration(60));
    EXPECT_EQ(view->getMinimalDisplayedDuration(), 60);
    EXPECT_EQ(view->adaptCount, 0);
    // 61 s is more than 60, so the new minimum is 61 + 30 = 91 s. The surplus lets later requests
    // up to 91 s pass without adapting the view again.
    EXPECT_TRUE(view->setMinimalDisplayedDuration(61));
    EXPECT_EQ(view->getMinimalDisplayedDuration(), 91);
    EXPECT_EQ(view->adaptCount, 1);
}

// Flag 2 marks the horizontal axis, 1 the vertical and 3 both. The factor for zooming out is not
// the exact inverse of the one for zooming in: 1.41421366 * 0.70710701 is about 1.0000003, so one
// step in and one out come back only nearly to the old scale.
TEST_F(HrmvGeometryTest, ZoomStepsAndTheWheelGiveTheirFactorsAndAxes)
{
    view->zoomInHorizontally();
    view->zoomOutHorizontally();
    view->zoomInVertically();
    view->zoomOutVertically();
    // The wheel's factor is 1 + 0.033 per step: 2 steps give 1.066 and -1 step gives 0.967, the
    // same on both axes.
    view->zoomWheeled(KTMakePoint(10, 10), 2);
    view->zoomWheeled(KTMakePoint(10, 10), -1);
    EXPECT_EQ(view->log, (std::vector<std::string>{"zoom 1.41421366 1.00000000 flags 2", "zoom 0.70710701 1.00000000 flags 2",
                             "zoom 1.00000000 1.41421366 flags 1", "zoom 1.00000000 0.70710701 flags 1",
                             "zoom 1.06599998 1.06599998 flags 3", "zoom 0.96700001 0.96700001 flags 3"}));
    EXPECT_EQ(view->getPositionMarkerCoord(), 999998);
}

TEST_F(HrmvGeometryTest, OnlyCommandOptionWheelStepsZoom)
{
    struct Case {
        const char* label;
        unsigned modifiers;
        bool zooms;
    } cases[] = {
        {"Command and Option", Platform::ControlModifier | Platform::AltModifier, true},
        {"Command alone", Platform::ControlModifier, false},
        {"Option alone", Platform::AltModifier, false},
        {"no keys", 0, false},
    };
    for (const Case& c : cases) {
        view->log.clear();
        // The event enters at the window and not at zoomWheeled, so the test also covers the way
        // to the view and the check of the modifiers. ControlModifier plays the part of Command
        // here.
        Platform::InputEvent wheel = mouseRecord(Kind::MouseWheel, view->getEffectiveWindow(), screen(50, 50).x, screen(50, 50).y,
            Platform::NoButton, c.modifiers);
        wheel.wheelDelta = 1;
        headless()->deliverInputEvent(wheel);
        if (c.zooms)
            EXPECT_EQ(view->log, (std::vector<std::string>{"zoom 1.03299999 1.03299999 flags 3"})) << c.label;
        else
            EXPECT_TRUE(view->log.empty()) << c.label;
    }
}

// Left and right alignment keep 36 px between the time and the edge, the centre needs no margin.
// Only the horizontal offset may change.
TEST_F(HrmvGeometryTest, ScrollingToATimeAlignsItWithTheChosenEdge)
{
    KTClipView* clip = putIntoClipView();
    view->setContentAnchor(KTMakePoint(528, 0));
    const float width = view->getVisibleRect().width;
    ASSERT_GT(width, 100);
    // 20 s at 66 px/s lies at x = 528 + 1320 = 1848.
    struct Case {
        QVScrollingAlignment alignment;
        float offset;
    } cases[] = {
        {QVScrollToLeft, 1848 - 36},
        {QVScrollToRight, 1848 - width + 36},
        {QVScrollToCenter, 1848 - width / 2},
    };
    for (const Case& c : cases) {
        // Every row starts from the same place, away from all the targets, so the offset found
        // afterwards comes from this row's call. The 30 shows that the vertical position is kept.
        clip->setDocumentViewOffset(KTMakePoint(100, 30));
        view->scrollToTime(20, c.alignment);
        // The offset is cut to whole pixels. With a visible width of 301, centring would give 1848
        // - 150.5 = 1697.5 and the view would stand at 1697.
        EXPECT_EQ(clip->getDocumentViewOffset().x, std::trunc(c.offset)) << c.alignment;
        EXPECT_EQ(clip->getDocumentViewOffset().y, 30) << c.alignment;
    }
    clip->setDocumentViewOffset(KTMakePoint(100, 30));
    // 7 is none of the three alignments, and such a value leaves the offset where it was.
    view->scrollToTime(20, 7);
    EXPECT_EQ(clip->getDocumentViewOffset().x, 100);
}

TEST_F(HrmvGeometryTest, TheStoredBottomEdgeComesBackIntoView)
{
    KTClipView* clip = putIntoClipView();
    clip->setDocumentViewOffset(KTMakePoint(50, 300));
    view->storeVisibleRect();
    // The copy has to be taken before the scroll back, because that call uses up the stored
    // rectangle and leaves its height at 0.
    const _KTRect stored = view->getStoredVisibleRect();
    EXPECT_EQ(stored.y, 300);
    clip->setDocumentViewOffset(KTMakePoint(50, 0));
    view->scrollBottomEgdeOfStoredRectToVisible();
    const _KTRect visible = view->getVisibleRect();
    // The clip view keeps its size, so equal bottom edges also mean that the view stands at 300
    // again.
    EXPECT_EQ(visible.y + visible.height, stored.y + stored.height);
    EXPECT_EQ(visible.x, 50);
    EXPECT_EQ(view->getStoredVisibleRect().height, 0);
}

TEST_F(HrmvGeometryTest, ScrollingNoViewRaisesTheAssertion)
{
    // This form takes the view as its first argument, so null can be passed without calling a
    // member through a null pointer.
    KTException* caught = KTCatchException([] { QVHrmvView::scrollToTime(nullptr, 1, QVScrollToLeft); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTAssertionException");
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("this != 0"), std::string::npos);
    // Outside a clip view nothing scrolls and nothing fails.
    view->scrollToTime(20, QVScrollToLeft);
}

TEST_F(HrmvGeometryTest, TheHorizontalScrollerStopsFollowingTheVerticalDoesNot)
{
    KTClipView* clip = putIntoClipView();
    ASSERT_NE(clip->getHorizontalScroller(), nullptr);
    ASSERT_NE(clip->getVerticalScroller(), nullptr);
    // The vertical scroller has to come first. Once the horizontal one has stopped the following,
    // it stays off until reenableFollowing, and a check after that could no longer tell what the
    // vertical one did.
    view->willScrollWithScroller(clip->getVerticalScroller());
    EXPECT_FALSE(view->isFollowingDisabled());
    view->willScrollWithScroller(clip->getHorizontalScroller());
    EXPECT_TRUE(view->isFollowingDisabled());
    // One entry for two scrolls: the application hears only of the scroll that really switched the
    // following off.
    EXPECT_EQ(application->calls, (std::vector<std::string>{"autoscroll item"}));
    view->reenableFollowing();
    EXPECT_FALSE(view->isFollowingDisabled());
}

TEST_F(HrmvGeometryTest, WithoutWindowControllerOrDocumentEveryQueryIsNeutral)
{
    KTRef<TestHrmvView> loose = KTRef<TestHrmvView>::adopt(KTNewObject<TestHrmvView>());
    EXPECT_EQ(loose->getArrangement(), nullptr);
    EXPECT_EQ(loose->getHrmvViewController(), nullptr);
    EXPECT_EQ(loose->getDocument(), nullptr);
    EXPECT_EQ(loose->getCurrentToneScale(), nullptr);
    EXPECT_EQ(loose->getWidthBeforeZero(), 0);
    EXPECT_EQ(loose->currentPosition(), 0);
    EXPECT_FALSE(loose->offsetBarStartByQuanta(3072));
    EXPECT_FALSE(loose->adaptAllMelodiesToChangedScoreTime(nullptr, true, nullptr));
    EXPECT_FALSE(loose->takeToneScaleFromArrangement());
    EXPECT_FALSE(loose->isNoteAdaptionToTempoActive());
    // The dynamic grid answers its second step: a quarter's third is 768.
    EXPECT_EQ(loose->getDynamicQuantizeQuanta(0), 768);
    // The answer is an empty list and not null, so callers may ask for its count without a check.
    EXPECT_EQ(loose->getSelectedNotes()->getCount(), 0);
    // This call has no result to compare. The test is that it returns although there is no
    // document to take the action name.
    loose->setActionNameAndFreezeInvocations(KTSTR("Nothing"), true);
}

TEST_F(HrmvGeometryTest, OnlyViewsOfAFixedArrangementTakeOne)
{
    KTException* caught = KTCatchException([&] { view->setArrangement(arrangement); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTNotImplementedException");
    EXPECT_STREQ(caught->getReason()->getCString(), "Function setArrangement not implemented yet in UserInterface/QVHrmvView.");
}

TEST_F(HrmvGeometryTest, TheViewFindsTheArrangementThroughItsWindowControllerAndDocument)
{
    EXPECT_EQ(view->getHrmvViewController(), controller);
    EXPECT_EQ(view->getDocument(), document);
    EXPECT_EQ(view->getArrangement(), arrangement);
    arrangement->setArrangementCurrentPos(3.5);
    // The two positions differ on purpose: 3.5 s remains in the arrangement while the transport
    // plays, so 7.25 s below can only come from the display time.
    EXPECT_EQ(view->currentPosition(), 3.5);
    // While playing the transport's display time counts.
    application->playing = true;
    application->displayTime = 7.25;
    EXPECT_EQ(view->currentPosition(), 7.25);
}

} // namespace
} // namespace hrmvtest
