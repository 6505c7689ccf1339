// The instrument's note editor in the real panel window on GTK: a vertical
// drag on a note moves its tube up by a semitone in the pixels the X server
// holds, and the undo button puts it back.
#include "EditorTestSupport.h"

#include "KTUserInterface/Views/KTTabView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class EditorSmokeTest : public EditorTest {
protected:
    EditorSmokeTest() { usesDisplay = true; }
    // A column of pixels through the window, top to bottom.
    static std::vector<Rgb> column(GdkWindow* area, int x, int top, int bottom)
    {
        std::vector<Rgb> pixels;
        for (int y = top; y < bottom; ++y)
            pixels.push_back(readPixel(area, x, y));
        return pixels;
    }
    static bool close(const Rgb& a, const Rgb& b)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 12)
                return false;
        return true;
    }
    void settle(GdkWindow* area)
    {
        panel->getWindow()->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(area));
    }
};

TEST_F(EditorSmokeTest, AVerticalDragMovesATubeUpASemitoneAndUndoPutsItBack)
{
    auto* tabs = KTCast<KTTabView>(controller->getValueForKey(KTSTR("tabView")));
    ASSERT_NE(tabs, nullptr);
    tabs->selectItemAtIndex(1);
    showFixture();
    KTControl* snap = KTCast<KTControl>(editor->getValueForKey(KTSTR("snapModePopUp")));
    KTControl* undo = KTCast<KTControl>(editor->getValueForKey(KTSTR("undoButton")));
    ASSERT_NE(snap, nullptr);
    ASSERT_NE(undo, nullptr);
    snap->setIntValue(0);
    // Selected beforehand: the highlight of a selected note is not under test.
    editor->selectNotes(KTList::createWithObjects(note(1), nullptr));
    GdkWindow* area = showAndDrawWindow(display->loop.get(), panel->getWindow());
    ASSERT_NE(area, nullptr);

    const _KTRect tube = tubeOf(1);
    const int semitone = int(100 * editor->getCentHeight() + 0.5f);
    ASSERT_GE(semitone, 6);
    const _KTPoint centre = editor->transformPointToView(KTMakePoint(tube.x + tube.width / 2, tube.y + tube.height / 2), nullptr);
    const int x = int(centre.x), top = int(centre.y) - 3 * semitone, bottom = int(centre.y) + 2 * semitone;
    const std::vector<Rgb> before = column(area, x, top, bottom);

    // The moves and the release wait in the queue for the tracking loop the press starts.
    for (int dy : {2, 5, 8, semitone})
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, x, int(centre.y) - dy, GDK_BUTTON1_MASK));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, x, int(centre.y) - semitone, GDK_BUTTON1_MASK));
    GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, area, x, int(centre.y), 0);
    gtk_main_do_event(press);
    gdk_event_free(press);
    settle(area);
    EXPECT_NEAR(note(1)->displayPitchCenter(), 6300, 0.5) << "one semitone up";

    const std::vector<Rgb> after = column(area, x, top, bottom);
    const int tubeTop = int(editor->transformPointToView(KTMakePoint(tube.x, tube.y), nullptr).y) - top;
    int compared = 0, matching = 0;
    for (int row = tubeTop + 1; row < tubeTop + int(tube.height) - 1; ++row, ++compared)
        matching += close(after[size_t(row - semitone)], before[size_t(row)]) ? 1 : 0;
    EXPECT_GT(compared, 0);
    // The tube's back is slightly translucent: a row may show the darker
    // band of a black key under it.
    EXPECT_GE(matching, compared - 1) << "the tube's rows are one semitone higher";
    EXPECT_FALSE(close(after[size_t(tubeTop + int(tube.height) - 2)], before[size_t(tubeTop + int(tube.height) - 2)])
        && close(after[size_t(tubeTop - semitone + 1)], before[size_t(tubeTop - semitone + 1)]))
        << "the picture changed";

    // A click on the undo button.
    ASSERT_TRUE(undo->isEnabled());
    const _KTRect frame = undo->getBounds();
    const _KTPoint button = undo->transformPointToView(KTMakePoint(frame.width / 2, frame.height / 2), nullptr);
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(button.x), int(button.y), GDK_BUTTON1_MASK));
    GdkEvent* click = createPointerEvent(GDK_BUTTON_PRESS, area, int(button.x), int(button.y), 0);
    gtk_main_do_event(click);
    gdk_event_free(click);
    settle(area);
    EXPECT_NEAR(note(1)->displayPitchCenter(), 6200, 0.5) << "undone";
    const std::vector<Rgb> restored = column(area, x, top, bottom);
    int same = 0;
    for (size_t i = 0; i < before.size(); ++i)
        same += close(restored[i], before[i]) ? 1 : 0;
    EXPECT_EQ(same, int(before.size())) << "the tube is back where it was";
}

} // namespace
