// The gestures of the instrument's note editor: selection by click, Shift,
// double-click and rubber band; pitch drags and time stretches decided by
// the first movement; one undo step per drag.
#include "EditorTestSupport.h"

#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

class EditorMouseTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped())
            return;
        showFixture();
        snapPopUp = KTCast<KTControl>(editor->getValueForKey(KTSTR("snapModePopUp")));
        ASSERT_NE(snapPopUp, nullptr);
    }
    std::vector<OVEditorNoteRep*> selectedReps()
    {
        std::vector<OVEditorNoteRep*> out;
        for (int i = 0; i < 4; ++i)
            if (repOf(note(i))->isSelected())
                out.push_back(repOf(note(i)));
        return out;
    }
    std::vector<_KTRect> tubes()
    {
        std::vector<_KTRect> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(tubeOf(i));
        return out;
    }
    static _KTPoint by(_KTPoint p, float dx, float dy) { return KTMakePoint(p.x + dx, p.y + dy); }
    // Steps of one pixel from the point, so that snapping sees a slow drag.
    static std::vector<_KTPoint> slowly(_KTPoint from, float dx, float dy)
    {
        std::vector<_KTPoint> points;
        const int steps = int(std::max(std::fabs(dx), std::fabs(dy)));
        for (int i = 1; i <= steps; ++i)
            points.push_back(by(from, dx * float(i) / float(steps), dy * float(i) / float(steps)));
        return points;
    }
    static bool sameRect(_KTRect a, _KTRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    // Where each note starts and ends in the melody, and its time curve.
    struct NoteTimes {
        double start, end;
        std::vector<double> curve;
        bool operator==(const NoteTimes&) const = default;
        friend void PrintTo(const NoteTimes& times, std::ostream* out) { *out << times.start << " to " << times.end; }
    };
    std::vector<NoteTimes> noteTimes()
    {
        std::vector<NoteTimes> out;
        for (int i = 0; i < melody()->melodyNotes()->getCount(); ++i) {
            TZBezierSegment* segment = note(i)->getBezierSegment();
            NoteTimes times{note(i)->timeAnchorInMelody(), note(i)->anchorEndInMelody(), {}};
            for (int p = 0; p < 4; ++p) {
                times.curve.push_back(segment->getPoint(p).x);
                times.curve.push_back(segment->getPoint(p).y);
            }
            out.push_back(times);
        }
        return out;
    }

    KTControl* snapPopUp = nullptr;
};

TEST_F(EditorMouseTest, DragsTooSmallOrDiagonalChangeNothing)
{
    const struct {
        float dx, dy;
    } cases[] = {{1, 0}, {0, 1}, {-1, 1}, {6, 6}, {-9, 9}};
    for (const auto& c : cases) {
        const std::vector<float> pitchesBefore = pitches();
        const std::vector<_KTRect> before = tubes();
        drag(centreOf(1), {by(centreOf(1), c.dx, c.dy)});
        EXPECT_EQ(pitches(), pitchesBefore) << c.dx << "," << c.dy;
        const std::vector<_KTRect> after = tubes();
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_TRUE(sameRect(after[i], before[i])) << c.dx << "," << c.dy;
        EXPECT_FALSE(editor->getUndoManager()->canUndo());
    }
}

TEST_F(EditorMouseTest, TheFirstDirectionHoldsUntilMouseUp)
{
    // Mostly vertical first: later sideways movement never changes timing.
    const std::vector<_KTRect> before = tubes();
    const _KTPoint start = centreOf(1, 0.75f);
    drag(start, {by(start, 0, -3), by(start, 60, -4), by(start, 90, -4)}, KTOptionKeyFlag);
    EXPECT_NE(note(1)->displayPitchCenter(), 6200);
    EXPECT_EQ(tubeOf(1).x, before[1].x);
    EXPECT_EQ(tubeOf(1).width, before[1].width);

    // Mostly horizontal first: later vertical movement never changes pitch.
    const float pitch = note(2)->displayPitchCenter();
    const _KTPoint other = centreOf(2, 0.75f);
    drag(other, {by(other, 4, 0), by(other, 12, -80)}, KTOptionKeyFlag);
    EXPECT_EQ(note(2)->displayPitchCenter(), pitch);
    EXPECT_NE(tubeOf(2).width, before[2].width);
}

TEST_F(EditorMouseTest, ClickShiftClickAndDoubleClickSelect)
{
    click(centreOf(0));
    EXPECT_EQ(selectedReps(), std::vector<OVEditorNoteRep*>{repOf(note(0))}) << "a click selects only the note";
    click(centreOf(2), KTShiftKeyFlag);
    EXPECT_EQ(selectedReps().size(), 2u) << "Shift adds";
    click(centreOf(0));
    EXPECT_EQ(selectedReps().size(), 2u) << "a click on a selected note keeps the selection";

    click(centreOf(2), KTShiftKeyFlag);
    EXPECT_EQ(selectedReps(), std::vector<OVEditorNoteRep*>{repOf(note(0))}) << "Shift on a selected note deselects it";

    // Shift-click on the selected note, then drag: a rubber band over note 3.
    const _KTRect third = tubeOf(3);
    editor->mouseDown(centreOf(0), KTShiftKeyFlag, 1);
    EXPECT_EQ(editor->getHitRepresentation(), nullptr);
    editor->mouseMoved(KTMakePoint(third.x + third.width - 1, third.y + third.height - 1), centreOf(0), KTShiftKeyFlag);
    editor->mouseUp(KTMakePoint(third.x + third.width - 1, third.y + third.height - 1), KTShiftKeyFlag);
    EXPECT_TRUE(repOf(note(3))->isSelected());
    EXPECT_TRUE(repOf(note(1))->isSelected()) << "the band spans notes 0 to 3";

    const _KTPoint empty = KTMakePoint(tubeOf(3).x + tubeOf(3).width + 40, tubeOf(0).y + 200);
    click(empty);
    EXPECT_TRUE(selectedReps().empty()) << "a click on empty space deselects all";
    click(empty, 0, 2);
    EXPECT_EQ(selectedReps().size(), 4u) << "a double-click on empty space selects all";
}

TEST_F(EditorMouseTest, PitchDragsSnapToTheChosenMode)
{
    const struct {
        const char* name;
        int snapIndex;
        int flags;
        float dy;
    } cases[] = {
        {"Semitones", 0, 0, -23}, {"Scale", 1, 0, -23}, {"Option is free", 1, KTOptionKeyFlag, -23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFixture();
        snapPopUp->setIntValue(c.snapIndex);
        const float before = note(0)->displayPitchCenter();
        drag(centreOf(0), slowly(centreOf(0), 0, c.dy), c.flags);
        const float moved = note(0)->displayPitchCenter() - before;
        EXPECT_GT(moved, 0) << "up is higher";
        const float steps = moved / 100;
        if (c.flags & KTOptionKeyFlag) {
            EXPECT_NEAR(moved, -c.dy / editor->getCentHeight(), 1) << "free: the whole movement";
            EXPECT_GT(std::fabs(steps - std::round(steps)), 0.05f);
        } else {
            EXPECT_NEAR(steps, std::round(steps), 1e-3) << "whole semitones";
            const int pitch = int(std::lround(note(0)->displayPitchCenter() / 100));
            if (c.snapIndex == 1) {
                EXPECT_TRUE(editor->getArrangement()->getToneScale()->isScaleUsedNote(pitch)) << "a step of the scale";
            }
        }
    }
}

// Snapped pitch drags on the editor's page, which draws the notes between
// the drag's steps as the window does. A drag too short to reach the next
// step leaves the note as it was, with nothing held over for the next drag;
// the next drag then moves it by the steps its own length reaches. After
// each drag the note's tube is drawn on the row the note sounds at, also
// when the drag's last steps only took up the way to the step it had
// reached.
TEST_F(EditorMouseTest, SnappedPitchDragsLeaveTheNoteDrawnWhereItSounds)
{
    panel->getWindow()->orderFront();
    controller->getTabView()->selectItemAtIndex(1);
    const struct {
        const char* name;
        int snapIndex;
        float semitones;
        float expected;
    } cases[] = {{"Semitones, 1.2", 0, 1.2f, 6300}, {"Semitones, 2", 0, 2.0f, 6400}, {"Scale, 2", 1, 2.0f, 6400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFixture();
        ASSERT_NE(editor->getRootView(), nullptr) << "the editor is in the window";
        snapPopUp->setIntValue(c.snapIndex);
        // Eight cents a pixel: the steps add up exactly, so that a drag of
        // two semitones ends with no way left to its step.
        setScales(editor->getPixPerSecond(), 0.125f);
        ASSERT_EQ(editor->getCentHeight(), 0.125f);
        const float semitone = 100 * editor->getCentHeight();
        auto expectDrawnWhereItSounds = [&] {
            const _KTRect tube = tubeOf(1);
            const float row = editor->getContentAnchor().y - editor->getCentHeight() * note(1)->displayPitchCenter();
            EXPECT_NEAR(tube.y + tube.height / 2, row, 1.0f) << "the tube's middle, the note at " << note(1)->displayPitchCenter();
        };
        drag(centreOf(1), slowly(centreOf(1), 0, -0.45f * semitone));
        EXPECT_FLOAT_EQ(note(1)->displayPitchCenter(), 6200) << "short of the next step";
        expectDrawnWhereItSounds();
        drag(centreOf(1), slowly(centreOf(1), 0, -c.semitones * semitone));
        EXPECT_FLOAT_EQ(note(1)->displayPitchCenter(), c.expected);
        expectDrawnWhereItSounds();
    }
}

// The window draws what a step changed after every movement, as the mouse
// tracking ends each event; the pixels kept for the drag's feedback then go
// back over that drawing. Between the steps of a snapped drag the editor
// must still show its notes as a full redraw shows them: no remnant of a
// note's glow or curve from an earlier movement.
TEST_F(EditorMouseTest, BetweenTheStepsOfASnappedDragTheEditorShowsItsNotesAsAFullRedrawDoes)
{
    KTWindow* window = panel->getWindow();
    window->orderFront();
    controller->getTabView()->selectItemAtIndex(1);
    const struct {
        const char* name;
        int snapIndex;
        float dx, dy; // in semitones or seconds
    } cases[] = {{"pitch, semitones", 0, 0, -1.6f}, {"pitch, scale", 1, 0, -2.6f}, {"stretch, quantised", 1, 0.6f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFixture();
        snapPopUp->setIntValue(c.snapIndex);
        setScales(200, 0.125f);
        KTRootView* root = editor->getRootView();
        ASSERT_NE(root, nullptr);
        root->displayIfNeeded();
        const _KTRect visible = editor->getVisibleRect();
        const _KTPoint origin = editor->transformPointToRootView(KTMakePoint(visible.x, visible.y));
        const int left = int(origin.x) + 1, top = int(origin.y) + 1;
        const int right = int(origin.x + visible.width) - 1, bottom = int(origin.y + visible.height) - 1;
        auto shown = [&] {
            std::vector<uint32_t> pixels;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    pixels.push_back(eventLoop->headless()->getWindowPixel(window->getPrivate(), x, y));
            return pixels;
        };
        auto visiblyDiffer = [](uint32_t a, uint32_t b) { return a != b; };
        // The rectangle of the pixels that differ, in the window.
        auto differing = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
            int x0 = right, y0 = bottom, x1 = left - 1, y1 = top - 1;
            for (size_t k = 0; k < a.size(); ++k)
                if (visiblyDiffer(a[k], b[k])) {
                    const int x = left + int(k) % (right - left), y = top + int(k) / (right - left);
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            return x1 < x0 ? std::string("none") : std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," + std::to_string(y1);
        };
        const _KTPoint from = centreOf(1, c.dx > 0 ? 0.8f : 0.5f);
        const std::vector<_KTPoint> path = slowly(from, c.dx * editor->getPixPerSecond(), c.dy * 100 * editor->getCentHeight());
        {
            const std::vector<uint32_t> before = shown();
            editor->setNeedsDisplay();
            root->displayIfNeeded();
            ASSERT_EQ(differing(before, shown()), "none") << "before the drag";
        }
        editor->mouseDown(from, 0, 1);
        _KTPoint previous = from;
        int compared = 0;
        for (size_t i = 0; i < path.size(); ++i) {
            editor->mouseMoved(path[i], previous, 0);
            previous = path[i];
            root->displayIfNeeded();
            if (i % 3 != 2)
                continue;
            const std::vector<uint32_t> during = shown();
            editor->setNeedsDisplay();
            root->displayIfNeeded();
            ASSERT_EQ(differing(during, shown()), "none") << "after movement " << i + 1 << " of " << path.size();
            ++compared;
        }
        editor->mouseUp(previous, 0);
        EXPECT_GT(compared, 3);
    }
}

// A snapped pitch drag keeps the note on its step until the movement
// reaches the next one: the tube stays on the row of the pitch the note
// sounds at all the way, and never slides against the pointer.
TEST_F(EditorMouseTest, DuringASnappedPitchDragTheTubeStaysOnTheStepTheNoteSoundsAt)
{
    for (const int snapIndex : {0, 1}) {
        SCOPED_TRACE(snapIndex == 0 ? "semitones" : "scale");
        showFixture();
        snapPopUp->setIntValue(snapIndex);
        setScales(editor->getPixPerSecond(), 0.125f);
        const _KTPoint from = centreOf(3);
        const float semitone = 100 * editor->getCentHeight();
        editor->mouseDown(from, 0, 1);
        _KTPoint previous = from;
        float lastY = tubeOf(3).y;
        int stepsTaken = 0;
        for (const _KTPoint& point : slowly(from, 0, -2.6f * semitone)) {
            editor->mouseMoved(point, previous, 0);
            previous = point;
            const _KTRect tube = tubeOf(3);
            const float row = editor->getContentAnchor().y - editor->getCentHeight() * note(3)->pitchCenter();
            ASSERT_NEAR(tube.y + tube.height / 2, row, 1.0f) << "dragged " << from.y - point.y << " pixels, the note at " << note(3)->pitchCenter();
            EXPECT_LE(tube.y, lastY) << "dragged up, the tube never goes down";
            stepsTaken += tube.y < lastY;
            lastY = tube.y;
        }
        editor->mouseUp(previous, 0);
        EXPECT_GE(stepsTaken, 1);
    }
}

TEST_F(EditorMouseTest, AQuantisedStretchWaitsForOneStep)
{
    // A sixteenth note at 120 BPM is 0.125 s.
    const float step = 0.125f * editor->getPixPerSecond();
    const _KTRect before = tubeOf(1);
    const _KTPoint end = centreOf(1, 0.8f);
    drag(end, slowly(end, 0.6f * step, 0));
    EXPECT_EQ(tubeOf(1).width, before.width) << "less than one step changes nothing";
    drag(end, slowly(end, 1.5f * step, 0));
    EXPECT_NEAR(tubeOf(1).width - before.width, step, 2) << "one step applied";
    EXPECT_EQ(tubeOf(1).x, before.x) << "the right half moves the end";
}

TEST_F(EditorMouseTest, TheLeftHalfMovesTheStart)
{
    const _KTRect before = tubeOf(2);
    const _KTPoint start = centreOf(2, 0.2f);
    drag(start, slowly(start, 20, 0), KTOptionKeyFlag);
    const _KTRect after = tubeOf(2);
    EXPECT_GT(after.x, before.x);
    EXPECT_NEAR(after.x + after.width, before.x + before.width, 1) << "the end stays";
}

TEST_F(EditorMouseTest, OnePitchDragIsOneUndoStepThatRestoresAllNotes)
{
    click(centreOf(0));
    click(centreOf(1), KTShiftKeyFlag);
    click(centreOf(3), KTShiftKeyFlag);
    const std::vector<float> before = pitches();
    for (int snap : {0, 1}) {
        SCOPED_TRACE(snap);
        snapPopUp->setIntValue(snap);
        drag(centreOf(1), slowly(centreOf(1), 0, -35));
        EXPECT_NE(pitches(), before);
        KTUndoManager* manager = editor->getUndoManager();
        ASSERT_TRUE(manager->canUndo());
        EXPECT_EQ(textOf(manager->getNextUndoActionName()), "Undo Changing Note Pitch");
        perform("KTUndo");
        EXPECT_FALSE(manager->canUndo()) << "the whole drag was one step";
        EXPECT_EQ(pitches(), before) << "every dragged note is back";
    }
}

TEST_F(EditorMouseTest, OneStretchIsOneNamedUndoStep)
{
    const std::vector<NoteTimes> before = noteTimes();
    click(centreOf(1));
    const _KTPoint from = centreOf(1, 0.8f);
    drag(from, slowly(from, 40, 0), KTOptionKeyFlag);
    const std::vector<NoteTimes> stretched = noteTimes();
    ASSERT_NE(stretched, before) << "the drag stretched the note";
    KTUndoManager* manager = editor->getUndoManager();
    ASSERT_TRUE(manager->canUndo());
    EXPECT_EQ(textOf(manager->getNextUndoActionName()), "Undo Stretching Note Time");
    perform("KTUndo");
    EXPECT_FALSE(manager->canUndo()) << "the whole drag was one step";
    EXPECT_EQ(noteTimes(), before) << "every note is back where it was";
    perform("KTRedo");
    EXPECT_EQ(noteTimes(), stretched) << "redo stretches it again";
}

TEST_F(EditorMouseTest, WithoutAnArrangementGesturesDoNothing)
{
    editor->setKeyMapping(nullptr);
    editor->mouseDown(KTMakePoint(50, 50), 0, 1);
    EXPECT_TRUE(editor->isHandlingMouseEvent());
    editor->mouseMoved(KTMakePoint(50, 10), KTMakePoint(50, 50), 0);
    EXPECT_FALSE(editor->isDragDirectionDecided());
    editor->mouseUp(KTMakePoint(50, 10), 0);
    EXPECT_FALSE(editor->isHandlingMouseEvent());
}

} // namespace
