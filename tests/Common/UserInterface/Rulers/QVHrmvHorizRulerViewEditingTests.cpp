// The time ruler's mouse editing, scrubbing, marker titles and value fields,
// driven on a ruler above a melody view in a headless window (timers on the
// virtual clock).
#include "RulerTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>
#include <functional>

using namespace rulertest;

namespace {

constexpr int kShift = KTShiftKeyFlag, kCommand = KTCommandKeyFlag, kOption = KTOptionKeyFlag;

class TimeRulerEditingTest : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        // x = 100 + 50 × seconds.
        setGeometry(50, 100);
    }
    static float xOf(double seconds) { return float(100 + 50 * seconds); }
    double timeOf(float x) { return (x - 100) / 50.0; }
    void press(float x, float y, int flags = 0, int clicks = 1) { timeRuler->mouseDown(KTMakePoint(x, y), flags, clicks); }
    void drag(float x, float y, float fromX, int flags = 0) { timeRuler->mouseMoved(KTMakePoint(x, y), KTMakePoint(fromX, y), flags); }
    void release(float x, float y, int flags = 0) { timeRuler->mouseUp(KTMakePoint(x, y), flags); }
    void sendFieldAction(KTTextField* field)
    {
        KTAction* action = KTAction::createWithName(field->getActionName());
        action->setSendingControl(field);
        timeRuler->handleAction(action);
        undo()->newUndoFrame();
    }
};

} // namespace

TEST_F(TimeRulerEditingTest, LocatorsAreGrabbedBesideTheirPictures)
{
    arrangement->setArrangementPlayRange(2, 6, false);
    // The end locator lies right of its time: 5 pixels right grabs it
    // (|5 − 4| < 6), 10 pixels right does not.
    struct Case {
        float x;
        bool grabs;
        double start, end;
    };
    for (const Case& c : {Case{xOf(6) + 5, true, 2, 6}, Case{xOf(6) + 10, false, 2, 6}, Case{xOf(2) - 5, true, 2, 6}, Case{xOf(2) + 3, false, 2, 6}}) {
        arrangement->setArrangementPlayRange(c.start, c.end, false);
        press(c.x, 26);
        drag(c.x + 50, 26, c.x);
        release(c.x + 50, 26, kOption);
        const bool movedEnd = std::fabs(arrangement->getArrangementPlayRangeEndPos() - (c.end + 1)) < 1e-5;
        const bool movedStart = std::fabs(arrangement->getArrangementPlayRangeStartPos() - (c.start + 1)) < 1e-5;
        EXPECT_EQ(movedEnd || movedStart, c.grabs) << c.x;
    }
    // The grabbed end follows the mouse by the time it was grabbed away from.
    arrangement->setArrangementPlayRange(2, 6, false);
    press(xOf(6) + 5, 26);
    drag(xOf(7) + 5, 26, xOf(6) + 5);
    EXPECT_NEAR(arrangement->getArrangementPlayRangeEndPos(), 7, 1e-5);
    release(xOf(7) + 5, 26, kOption);
}

TEST_F(TimeRulerEditingTest, ModifiersInTheLocatorRowSetTheLocators)
{
    arrangement->setArrangementPlayRange(2, 6, false);
    press(xOf(3), 26, kShift);
    release(xOf(3), 26);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 3);
    press(xOf(5), 26, kCommand);
    release(xOf(5), 26);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 5);
    // Shift wins over Command.
    press(xOf(4), 26, kShift | kCommand);
    release(xOf(4), 26);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 4);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 5);
    // No modifier: the position moves to the click.
    press(xOf(8), 26);
    release(xOf(8), 26);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 8);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 4);
}

TEST_F(TimeRulerEditingTest, AClickMovesTheViewsPositionMarkerToIt)
{
    view->setShowsPositionMarker(true);
    // In the locator row and in the upper part alike.
    for (const float y : {26.0f, 5.0f}) {
        for (const double seconds : {3.0, 5.0}) {
            press(xOf(float(seconds)), y);
            release(xOf(float(seconds)), y);
            EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), seconds) << y;
            EXPECT_EQ(view->getCurrentPositionMarkerCoord(), view->getExpectedPositionMarkerCoord()) << y << " " << seconds;
        }
    }
    view->setShowsPositionMarker(false);
}

TEST_F(TimeRulerEditingTest, ADragOfMoreThanFourPixelsDrawsAPlayRange)
{
    arrangement->setArrangementPlayRange(1, 2, false);
    press(xOf(10), 26);
    drag(xOf(10) - 4, 26, xOf(10));
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 1);
    // Leftwards the range ends at the clicked time.
    drag(xOf(8), 26, xOf(10) - 4);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 8);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 10);
    drag(xOf(12), 26, xOf(8));
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 10);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 12);
    release(xOf(12), 26, kOption);
}

TEST_F(TimeRulerEditingTest, ScrubbingStartsAfterTheButtonIsHeldForAThirdOfASecond)
{
    KTAudioTimeManager::getTimeManager()->setPlayRangeStartTime(KTAudioTimeStamp::createWithSongTime(0));
    // A quicker release starts nothing.
    press(xOf(4), 5);
    loop.advanceTime(0.2);
    release(xOf(4), 5);
    loop.advanceTime(0.5);
    // The work after each event validates what changed; only the transport calls count here.
    std::erase(application->calls, std::string("validate"));
    // The click moved the position, which the document passes on to the
    // stopped transport; nothing plays.
    EXPECT_EQ(application->calls, (std::vector<std::string>{"scrub 4.000000"}));
    EXPECT_FALSE(timeRuler->isScrubbing());
    // Held: scrubbing starts at the position, without a move.
    application->calls.clear();
    press(xOf(6), 5);
    EXPECT_TRUE(timeRuler->isScrubPending());
    loop.advanceTime(0.31);
    EXPECT_TRUE(timeRuler->isScrubbing());
    std::erase(application->calls, std::string("validate"));
    ASSERT_GE(application->calls.size(), 2u);
    EXPECT_EQ(application->calls.back(), "play mode 1");
    EXPECT_EQ(application->calls[application->calls.size() - 2], "scrub 6.000000");
    drag(xOf(7), 5, xOf(6));
    EXPECT_EQ(application->calls.back(), "scrub 7.000000");
    application->playing = true;
    release(xOf(7), 5);
    EXPECT_EQ(application->calls.back(), "stop");
    EXPECT_FALSE(timeRuler->isScrubPending());
}

TEST_F(TimeRulerEditingTest, ScrubbingOverAPlayingTransportStopsItAndThePlayCursor)
{
    KTAudioTimeManager::getTimeManager()->setPlayRangeStartTime(KTAudioTimeStamp::createWithSongTime(0));
    press(xOf(6), 5);
    // The transport starts while the button is held, and the view follows it.
    application->playing = true;
    view->setFrontView(true);
    view->_startPlayCursor();
    ASSERT_TRUE(view->isPlayCursorRunning());
    application->calls.clear();
    loop.advanceTime(0.31);
    ASSERT_TRUE(timeRuler->isScrubbing());
    EXPECT_FALSE(view->isPlayCursorRunning());
    std::erase(application->calls, std::string("validate"));
    EXPECT_EQ(application->calls, (std::vector<std::string>{"stop", "scrub 6.000000", "play mode 1"}));
    release(xOf(6), 5);
    view->_stopPlayCursor();
    view->setFrontView(false);
}

TEST_F(TimeRulerEditingTest, TheSoundStartSticksToTheStartLocatorUnlessOption)
{
    view->editsSoundRange = true;
    arrangement->setSoundStartTime(1);
    arrangement->setSoundEndTime(20);
    arrangement->setArrangementPlayRange(3, 8, false);
    // Grabbed 4 pixels left of its time; moved to 4 pixels (0.08 s) from the start locator.
    press(xOf(1) - 4, 5);
    drag(xOf(3) + 4 - 4, 5, xOf(1) - 4);
    EXPECT_DOUBLE_EQ(arrangement->getSoundStartTime(), 3);
    drag(xOf(3) + 4 - 4, 5, xOf(3), kOption);
    EXPECT_NEAR(arrangement->getSoundStartTime(), 3.08, 1e-5);
    release(xOf(3), 5, kOption);
    // Released with beat snap, the start snaps to the grid as "Edit File Range".
    undo()->clearStack();
    press(xOf(arrangement->getSoundStartTime()) - 4, 5);
    drag(xOf(10.1), 5, xOf(3));
    release(xOf(10.1), 5);
    EXPECT_EQ(undoSteps().back(), "Edit File Range");
    const double beat = firstSection()->getBeatDuration();
    const double snapped = arrangement->getSoundStartTime() - firstSection()->getExternalTime();
    EXPECT_NEAR(std::remainder(snapped, beat), 0, 1e-6);
}

TEST_F(TimeRulerEditingTest, BarOriginDragsApplyWholeGridSteps)
{
    view->setQuantizeQuanta(-1); // one bar
    const double origin = timeTrack()->getSongTimeForBeatOrigin();
    const double bar = firstSection()->getBarDuration();
    // The origin row, grabbed 4 pixels left of the origin.
    const float x0 = xOf(origin) - 4;
    press(x0, 15);
    // Less than a bar moves nothing; the indicator follows the mouse.
    drag(x0 + float(bar * 50 / 2), 15, x0);
    EXPECT_DOUBLE_EQ(timeTrack()->getSongTimeForBeatOrigin(), origin);
    EXPECT_FLOAT_EQ(timeRuler->getBarOriginDragPixels(), float(bar * 50 / 2));
    // A bar and a bit: exactly one bar.
    drag(x0 + float(bar * 50 * 1.2), 15, x0 + float(bar * 50 / 2));
    EXPECT_NEAR(timeTrack()->getSongTimeForBeatOrigin(), origin + bar, 1e-6);
    release(x0 + float(bar * 50 * 1.2), 15);
    EXPECT_EQ(timeRuler->getBarOriginDragPixels(), 0);
}

TEST_F(TimeRulerEditingTest, MarkerTitlesKeepOrBecomeUnique)
{
    QVTimeMarker* verse = addMarker("Verse", 2, 4);
    QVTimeMarker* chorus = addMarker("Chorus", 6, 8);
    const _KTRect titleRect = timeRuler->getMarkerTitleRect(chorus);
    EXPECT_EQ(titleRect.x, std::trunc(xOf(chorus->getStartTime()) + 0.5f));
    EXPECT_EQ(titleRect.y, 20);
    EXPECT_EQ(titleRect.height, 12);
    EXPECT_EQ(timeRuler->getMarkerForPoint(KTMakePoint(titleRect.x + 2, 25)), chorus);
    EXPECT_EQ(timeRuler->getMarkerForPoint(KTMakePoint(titleRect.x + 2, 15)), nullptr);

    struct Case {
        const char* typed;
        const char* title;
    };
    for (const Case& c : {Case{"", "Chorus"}, Case{"Bridge", "Bridge"}, Case{"Verse", "Verse 1"}}) {
        timeRuler->startEditingMarkerTitle(chorus);
        KTTextField* field = timeRuler->getMarkerTitleField();
        ASSERT_NE(field, nullptr);
        EXPECT_GE(field->getFrame().width, 100);
        EXPECT_EQ(field->getFrame().height, 18);
        EXPECT_STREQ(field->getActionName()->getCString(), "EditMarkerTitle");
        field->setTitle(KTString::createWithCString(c.typed));
        sendFieldAction(field);
        EXPECT_EQ(timeRuler->getMarkerTitleField(), nullptr);
        EXPECT_STRNE(chorus->getTitle()->getCString(), "");
        EXPECT_EQ(std::string(chorus->getTitle()->getCString()).rfind(c.title, 0), 0u) << c.typed << " gave " << chorus->getTitle()->getCString();
    }
    EXPECT_STREQ(verse->getTitle()->getCString(), "Verse");
    EXPECT_STRNE(chorus->getTitle()->getCString(), "Verse");
    // Renaming is no undo step.
    EXPECT_TRUE(undoSteps().empty());
}

// A click elsewhere ends the renaming, also with the title left as it was,
// and takes the field out of the window.
TEST_F(TimeRulerEditingTest, AClickElsewhereEndsTheMarkerRenaming)
{
    QVTimeMarker* chorus = addMarker("Chorus", 6, 8);
    timeRuler->startEditingMarkerTitle(chorus);
    KTRef<KTTextField> field = KTRef<KTTextField>::retain(timeRuler->getMarkerTitleField());
    ASSERT_NE(field.get(), nullptr);
    ASSERT_NE(field->getSuperview(), nullptr);
    const _KTRect visible = view->getVisibleRect();
    const float x = visible.x + visible.width / 2, y = visible.y + visible.height / 2;
    deliverMouse(Platform::InputEvent::MouseDown, x, y);
    deliverMouse(Platform::InputEvent::MouseUp, x, y);
    EXPECT_EQ(timeRuler->getMarkerTitleField(), nullptr);
    EXPECT_EQ(field->getSuperview(), nullptr);
    EXPECT_STREQ(chorus->getTitle()->getCString(), "Chorus");
    EXPECT_EQ(view->getEffectiveWindow()->getFirstResponder(), view);
}

// The tempo and bar-offset fields end as the marker title does: a click
// elsewhere gives the keyboard back to the view and takes the field away;
// a field whose text was not changed applies nothing, not even the tempo
// rounded to the field's precision.
TEST_F(TimeRulerEditingTest, AClickElsewhereEndsTheTempoAndBarOffsetEditing)
{
    QVBarTimeDefinition* first = firstSection();
    first->setTempo(97.2534);
    const double tempo = first->getTempo();
    const double origin = timeTrack()->getSongTimeForBeatOrigin();
    const float x0 = 100 + 50 * float(first->getExternalTime());
    struct Case {
        const char* name;
        std::function<KTTextField*()> open;
        std::function<KTTextField*()> field;
        double originAfter;
    };
    const Case cases[] = {
        {"tempo",
            [&] {
                timeRuler->startEditTimeDefinition(first, KTMakeRect(x0 + 35, 4, 30, 13), QVTimeDefinitionHitTempo);
                return timeRuler->getTimeDefinitionField();
            },
            [&] { return timeRuler->getTimeDefinitionField(); }, origin},
        // The field offers eight bars; ending it untouched moves nothing.
        {"bar offset",
            [&] {
                timeRuler->startEditTimeTrackAnchor(KTZeroRect);
                return timeRuler->getBarOriginField();
            },
            [&] { return timeRuler->getBarOriginField(); }, origin},
    };
    KTWindow* window = view->getEffectiveWindow();
    for (const Case& c : cases) {
        window->setFirstResponder(view);
        undo()->clearStack();
        KTRef<KTTextField> field = KTRef<KTTextField>::retain(c.open());
        ASSERT_NE(field.get(), nullptr) << c.name;
        ASSERT_NE(window->getFirstResponder(), view) << c.name << ": the field has the keyboard";
        const _KTRect visible = view->getVisibleRect();
        const float x = visible.x + visible.width / 2, y = visible.y + visible.height / 2;
        deliverMouse(Platform::InputEvent::MouseDown, x, y);
        deliverMouse(Platform::InputEvent::MouseUp, x, y);
        EXPECT_EQ(window->getFirstResponder(), view) << c.name;
        EXPECT_EQ(c.field(), nullptr) << c.name;
        EXPECT_EQ(field->getSuperview(), nullptr) << c.name;
        EXPECT_DOUBLE_EQ(first->getTempo(), tempo) << c.name;
        EXPECT_NEAR(timeTrack()->getSongTimeForBeatOrigin(), c.originAfter, 1e-6) << c.name;
        EXPECT_EQ(undoSteps(), std::vector<std::string>{}) << c.name << ": no undo step";
    }
}

// Opening one field while another edits ends the first without applying
// it twice or taking the new one away.
TEST_F(TimeRulerEditingTest, AFieldOpenedOverAnEditingOneReplacesIt)
{
    QVBarTimeDefinition* first = firstSection();
    const float x0 = 100 + 50 * float(first->getExternalTime());
    timeRuler->startEditTimeDefinition(first, KTMakeRect(x0 + 35, 4, 30, 13), QVTimeDefinitionHitTempo);
    KTRef<KTTextField> replaced = KTRef<KTTextField>::retain(timeRuler->getTimeDefinitionField());
    ASSERT_NE(replaced.get(), nullptr);
    timeRuler->startEditTimeDefinition(first, KTMakeRect(x0 + 14, 1, 20, 13), QVTimeDefinitionHitNumerator);
    KTTextField* numerator = timeRuler->getTimeDefinitionField();
    ASSERT_NE(numerator, nullptr);
    EXPECT_NE(numerator, replaced.get());
    EXPECT_EQ(replaced->getSuperview(), nullptr);
    EXPECT_NE(numerator->getSuperview(), nullptr) << "the new field stays";
    timeRuler->stopEditTimeDefinition();
    EXPECT_EQ(timeRuler->getTimeDefinitionField(), nullptr);
}

TEST_F(TimeRulerEditingTest, SectionLabelsOpenFieldsAtTheirPlaces)
{
    view->setTempoEditingByMovingBackgroundEnabled(true);
    QVBarTimeDefinition* first = firstSection();
    const float x0 = 100 + 50 * float(first->getExternalTime());
    struct Case {
        _KTPoint point;
        QVTimeDefinitionHitType type;
        _KTRect field;
    };
    // The tempo label is wide enough; the signature labels grow to 20 × 13 around their middle.
    for (const Case& c : {Case{KTMakePoint(x0 + 40, 10), QVTimeDefinitionHitTempo, KTMakeRect(x0 + 35, 4, 30, 13)},
             Case{KTMakePoint(x0 + 22, 6), QVTimeDefinitionHitNumerator, KTMakeRect(x0 + 14, 1, 20, 13)},
             Case{KTMakePoint(x0 + 22, 14), QVTimeDefinitionHitDenominator, KTMakeRect(x0 + 14, 9, 20, 13)}}) {
        _KTRect rect = KTZeroRect;
        QVTimeDefinitionHitType type = QVTimeDefinitionHitNone;
        EXPECT_EQ(timeRuler->getTimeDefinitionAtPoint(c.point, &rect, &type), first);
        EXPECT_EQ(type, c.type);
        press(c.point.x, c.point.y, 0, 2);
        KTTextField* field = timeRuler->getTimeDefinitionField();
        ASSERT_NE(field, nullptr) << c.type;
        const _KTRect frame = field->getFrame();
        EXPECT_EQ(frame.x, c.field.x) << c.type;
        EXPECT_EQ(frame.y, c.field.y) << c.type;
        EXPECT_EQ(frame.width, c.field.width) << c.type;
        EXPECT_EQ(frame.height, c.field.height) << c.type;
        release(c.point.x, c.point.y);
    }
    // The tempo field is limited to 15 to 480; a value applies to its section as "Changing Tempo".
    press(x0 + 40, 10, 0, 2);
    KTTextField* field = timeRuler->getTimeDefinitionField();
    auto* formatter = dynamic_cast<KTNumberFormatter*>(field->getFormatter());
    ASSERT_NE(formatter, nullptr);
    EXPECT_EQ(formatter->getMinFloatValue(), 15);
    EXPECT_EQ(formatter->getMaxFloatValue(), 480);
    EXPECT_TRUE(field->isRelativeEditingEnabled());
    undo()->clearStack();
    field->setFloatValue(90);
    sendFieldAction(field);
    EXPECT_DOUBLE_EQ(first->getTempo(), 90);
    EXPECT_EQ(undoSteps(), std::vector<std::string>{"Changing Tempo"});
    EXPECT_EQ(timeRuler->getTimeDefinitionField(), nullptr);
    // In a seconds display there are no section labels.
    view->setTimeDisplayModeValue(1);
    view->setTempoEditingByMovingBackgroundEnabled(false);
    EXPECT_EQ(timeRuler->getTimeDefinitionAtPoint(KTMakePoint(x0 + 40, 10), nullptr, nullptr), nullptr);
}

TEST_F(TimeRulerEditingTest, TheBarOffsetFieldMovesTheOriginByWholeBars)
{
    const double origin = timeTrack()->getSongTimeForBeatOrigin();
    const double bar = firstSection()->getBarDuration();
    // A double click on the bar-origin indicator opens the field.
    press(xOf(origin) - 4, 15, 0, 2);
    KTTextField* field = timeRuler->getBarOriginField();
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->getTitle()->getCString(), "+8 bars");
    const _KTRect frame = field->getFrame();
    EXPECT_EQ(frame.x, std::trunc(float(origin) * 50 + 100 - 4) + 8);
    EXPECT_EQ(frame.y, 2);
    EXPECT_EQ(frame.width, 50);
    EXPECT_EQ(frame.height, 16);
    release(xOf(origin) - 4, 15);
    // 0 changes nothing.
    field->setTitle(KTSTR("0"));
    sendFieldAction(field);
    EXPECT_DOUBLE_EQ(timeTrack()->getSongTimeForBeatOrigin(), origin);
    EXPECT_EQ(timeRuler->getBarOriginField(), nullptr);
    timeRuler->startEditTimeTrackAnchor(KTZeroRect);
    timeRuler->getBarOriginField()->setTitle(KTSTR("2"));
    sendFieldAction(timeRuler->getBarOriginField());
    EXPECT_NEAR(timeTrack()->getSongTimeForBeatOrigin(), origin + 2 * bar, 1e-6);
}

// Escape in the tempo or bar-offset field cancels: the value stays as it
// was and no undo step is recorded.
TEST_F(TimeRulerEditingTest, EscapeInATempoOrBarOffsetFieldChangesNothing)
{
    QVBarTimeDefinition* first = firstSection();
    first->setTempo(97.2534);
    const double origin = timeTrack()->getSongTimeForBeatOrigin();
    const float x0 = 100 + 50 * float(first->getExternalTime());
    for (const bool tempo : {false, true}) {
        const char* what = tempo ? "tempo" : "bar offset";
        undo()->clearStack();
        if (tempo)
            timeRuler->startEditTimeDefinition(first, KTMakeRect(x0 + 35, 4, 30, 13), QVTimeDefinitionHitTempo);
        else
            timeRuler->startEditTimeTrackAnchor(KTZeroRect);
        ASSERT_NE(tempo ? timeRuler->getTimeDefinitionField() : timeRuler->getBarOriginField(), nullptr) << what;
        headless()->deliverInputEvent(keyRecord(Platform::InputEvent::Kind::KeyDown, view->getEffectiveWindow(),
            Platform::KeySymbol::Escape, 27, 27));
        EXPECT_EQ(tempo ? timeRuler->getTimeDefinitionField() : timeRuler->getBarOriginField(), nullptr) << what;
        EXPECT_DOUBLE_EQ(first->getTempo(), 97.2534) << what;
        EXPECT_DOUBLE_EQ(timeTrack()->getSongTimeForBeatOrigin(), origin) << what;
        EXPECT_EQ(undoSteps(), std::vector<std::string>{}) << what;
    }
}

TEST_F(TimeRulerEditingTest, EditRectanglesAreAtLeastTwentyByThirteen)
{
    struct Case {
        _KTRect in, out;
    };
    for (const Case& c : {Case{KTMakeRect(10, 10, 7, 7), KTMakeRect(4, 7, 20, 13)}, Case{KTMakeRect(10, 10, 30, 20), KTMakeRect(10, 10, 30, 20)},
             Case{KTMakeRect(10, 10, 19, 12), KTMakeRect(10, 10, 20, 13)}}) {
        const _KTRect r = getEditorRectForTextRect(c.in);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
    }
}
