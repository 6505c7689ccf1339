// The editor's page of a key without a phrase, read from the pixels of the
// headless window: the controls that have nothing to act on are drawn
// disabled, the pitch ruler names no pitches and no play cursor stands in
// the empty editor; the same after Program > New.
#include "EditorTestSupport.h"

#include "KTUserInterface/Views/KTRulerView.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kEmptyKeyTestDemoKey = 64;
// A key the demo program leaves without a phrase.
constexpr int kEmptyKey = 100;

class EditorEmptyKeyTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loadDemoProgram();
        ASSERT_EQ(program()->getMappingForKey(kEmptyKey), nullptr);
        start();
    }
    // The key selected as a click on its row selects it, with the editor's
    // page shown, which starts the play cursor's timer.
    void showKey(int key)
    {
        controller->selectArrangementForKey(key);
        controller->getTabView()->selectItemAtIndex(0);
        controller->getTabView()->selectItemAtIndex(1);
        movePointer();
    }
    KTWindow* window() { return panel->getWindow(); }
    PlatformImageSurface* surface() { return eventLoop->headless()->getWindowDrawingTarget(window()->getPrivate()).surface; }
    // The pointer moved over the window, as a user's hand moves it: the
    // event after which the window brings its controls up to date and draws.
    void movePointer()
    {
        Platform::InputEvent moved;
        moved.kind = Platform::InputEvent::MouseMoved;
        moved.window = window()->getPrivate();
        const _KTPoint at = window()->getRootView()->transformPointToScreen(KTMakePoint(2, 2));
        moved.x = at.x;
        moved.y = at.y;
        eventLoop->headless()->deliverInputEvent(moved);
        window()->getRootView()->displayIfNeeded();
    }
    _KTRect inWindow(KTView* view, _KTRect rect)
    {
        const _KTPoint origin = view->transformPointToView(KTMakePoint(rect.x, rect.y), nullptr);
        return KTMakeRect(origin.x, origin.y, rect.width, rect.height);
    }
    using Picture = std::vector<uint32_t>;
    Picture picture(_KTRect area)
    {
        Picture out;
        for (int y = int(area.y); y < int(area.y + area.height); ++y)
            for (int x = int(area.x); x < int(area.x + area.width); ++x)
                out.push_back(surface()->getPixel(x, y));
        return out;
    }
    Picture pictureOf(KTView* view) { return picture(inWindow(view, view->getVisibleRect())); }
    // The control drawn as it is now, and as it is drawn enabled and disabled.
    struct Looks {
        Picture now, enabled, disabled;
    };
    Looks looksOf(KTControl* control)
    {
        Looks looks;
        looks.now = pictureOf(control);
        const bool was = control->isEnabled();
        for (bool state : {true, false}) {
            control->setEnabled(state);
            window()->getRootView()->displayIfNeeded();
            (state ? looks.enabled : looks.disabled) = pictureOf(control);
        }
        control->setEnabled(was);
        window()->getRootView()->displayIfNeeded();
        return looks;
    }
    KTControl* editorControl(const char* action)
    {
        return findViewInWindow<KTControl>([&](KTControl* control) {
            return control->getActionName() && control->getActionName()->isEqualToCString(action) && control->getResponder() == editor;
        });
    }
    // The pixels of the pitch ruler that stand out of its background (its
    // most frequent colour) by more than its shading does: label ink. Its
    // right edge's line is left out.
    int rulerInk()
    {
        KTRulerView* ruler = editor->getVerticalRulerView();
        const _KTRect visible = ruler->getVisibleRect();
        const Picture shown = picture(inWindow(ruler, KTMakeRect(visible.x, visible.y, visible.width - 2, visible.height)));
        std::map<uint32_t, int> counts;
        for (uint32_t pixel : shown)
            ++counts[pixel];
        uint32_t background = 0;
        int most = 0;
        for (const auto& [pixel, count] : counts)
            if (count > most) {
                most = count;
                background = pixel;
            }
        int ink = 0;
        for (uint32_t pixel : shown)
            for (int shift : {0, 8, 16})
                if (std::abs(int((pixel >> shift) & 0xFF) - int((background >> shift) & 0xFF)) > 24) {
                    ++ink;
                    break;
                }
        return ink;
    }
    // The columns of the editor's visible area where most rows differ from
    // the editor drawn without its play cursor: the cursor's lines.
    int cursorLines()
    {
        const _KTRect area = inWindow(editor, editor->getVisibleRect());
        const Picture with = picture(area);
        editor->setShowsPositionMarker(false);
        window()->getRootView()->displayIfNeeded();
        const Picture without = picture(area);
        editor->setShowsPositionMarker(true);
        window()->getRootView()->displayIfNeeded();
        const int width = int(area.width), height = int(area.height);
        int lines = 0;
        for (int x = 0; x < width; ++x) {
            int differing = 0;
            for (int y = 0; y < height; ++y)
                differing += with[size_t(y * width + x)] != without[size_t(y * width + x)] ? 1 : 0;
            lines += differing > height * 3 / 4 ? 1 : 0;
        }
        return lines;
    }
    void expectAnEmptyEditor(const char* when)
    {
        SCOPED_TRACE(when);
        auto* undoButton = KTCast<KTControl>(editor->getValueForKey(KTSTR("undoButton")));
        ASSERT_NE(undoButton, nullptr);
        EXPECT_FALSE(undoButton->isEnabled()) << "nothing to undo";
        const Looks undoLooks = looksOf(undoButton);
        EXPECT_TRUE(undoLooks.now == undoLooks.disabled) << "the undo button drawn disabled";
        for (const char* action : {"play", "stop", "takeCycleMode", "takeScale", "takeKey"}) {
            SCOPED_TRACE(action);
            KTControl* control = editorControl(action);
            ASSERT_NE(control, nullptr);
            EXPECT_FALSE(control->isEnabled());
            const Looks looks = looksOf(control);
            EXPECT_TRUE(looks.now == looks.disabled) << "drawn disabled";
            EXPECT_TRUE(looks.now != looks.enabled);
        }
        EXPECT_EQ(editorControl("takeCycleMode")->getIntValue(), 0) << "no cycling shown";
        EXPECT_EQ(rulerInk(), 0) << "the pitch ruler names no pitch";
        EXPECT_EQ(cursorLines(), 0) << "no play cursor";
    }
};

TEST_F(EditorEmptyKeyTest, AKeyWithoutAPhraseShowsAnEmptyEditorWithItsControlsDisabled)
{
    showKey(kEmptyKeyTestDemoKey);
    ASSERT_NE(editor->getArrangement(), nullptr);
    for (const char* action : {"play", "stop", "takeCycleMode"}) {
        KTControl* control = editorControl(action);
        ASSERT_NE(control, nullptr) << action;
        EXPECT_TRUE(control->isEnabled()) << action << " acts on the key's phrase";
        const Looks looks = looksOf(control);
        EXPECT_TRUE(looks.now == looks.enabled) << action;
    }
    EXPECT_GT(rulerInk(), 100) << "the pitch ruler names the phrase's pitches";
    EXPECT_EQ(cursorLines(), 1) << "the play cursor at the key's start";
    // An edit leaves something to undo on this key, not on the next.
    editor->selectNotes(KTList::createWithObjects(note(1), nullptr));
    perform("KTCut");
    movePointer();
    ASSERT_EQ(melody()->melodyNotes()->getCount(), 2);

    showKey(kEmptyKey);
    EXPECT_EQ(editor->getArrangement(), nullptr);
    expectAnEmptyEditor("a key without a phrase");

    showKey(kEmptyKeyTestDemoKey);
    ASSERT_NE(editor->getArrangement(), nullptr);
    ASSERT_TRUE(chooseProgramCommand("New"));
    controller->getTabView()->selectItemAtIndex(1);
    movePointer();
    expectAnEmptyEditor("after Program > New");
}

} // namespace
