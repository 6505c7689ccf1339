// The note editor's play cursor in the panel's window, read from the pixels
// the headless window holds: one line at the key's play position while the
// key sounds, whatever is changed meanwhile.
#include "EditorTestSupport.h"

#include "KTUserInterface/Views/KTTabView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTFoundation/Runtime/KTException.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class EditorPlayCursorTest : public EditorTest {
protected:
    // The key selected as a click on its row selects it, then the editor's
    // tab shown, which starts the cursor's timer.
    OVKeyMapping* showKey(uint8_t key)
    {
        controller->selectArrangementForKey(key);
        if (auto* tabs = KTCast<KTTabView>(controller->getValueForKey(KTSTR("tabView"))))
            tabs->selectItemAtIndex(1);
        return editor->getKeyMapping();
    }
    KTWindow* window() { return panel->getWindow(); }
    PlatformImageSurface* surface() { return eventLoop->headless()->getWindowDrawingTarget(window()->getPrivate()).surface; }
    void displayWindow() { window()->getRootView()->displayIfNeeded(); }
    // The editor's visible area in the window's pixels.
    _KTRect shownArea()
    {
        const _KTRect v = editor->getVisibleRect();
        const _KTPoint origin = editor->transformPointToView(KTMakePoint(v.x, v.y), nullptr);
        return KTMakeRect(origin.x, origin.y, v.width, v.height);
    }
    int windowColumnOf(float editorX) { return int(editor->transformPointToView(KTMakePoint(editorX, 0), nullptr).x); }
    using Picture = std::vector<uint32_t>;
    Picture picture()
    {
        const _KTRect area = shownArea();
        Picture out;
        for (int y = int(area.y); y < int(area.y + area.height); ++y)
            for (int x = int(area.x); x < int(area.x + area.width); ++x)
                out.push_back(surface()->getPixel(x, y));
        return out;
    }
    // What the editor shows without any cursor line.
    Picture pictureWithoutCursor()
    {
        editor->setShowsPositionMarker(false);
        displayWindow();
        Picture out = picture();
        editor->setShowsPositionMarker(true);
        displayWindow();
        return out;
    }
    // The window columns of the editor's visible area in which the picture
    // differs from the reference in most rows: the lines drawn over it.
    std::vector<int> linesOver(const Picture& reference)
    {
        const _KTRect area = shownArea();
        const int width = int(area.width), height = int(area.height);
        const Picture now = picture();
        std::vector<int> columns;
        for (int x = 0; x < width; ++x) {
            int differing = 0;
            for (int y = 0; y < height; ++y)
                differing += now[size_t(y * width + x)] != reference[size_t(y * width + x)] ? 1 : 0;
            if (differing > height * 3 / 4)
                columns.push_back(int(area.x) + x);
        }
        return columns;
    }
    // The key sounds on through rendered buffers; every fourth buffer the
    // cursor's timer comes due and the window draws what waits.
    void playOn(double seconds)
    {
        for (int i = 0; i < int(seconds * 44100 / 512 / 4); ++i) {
            for (int j = 0; j < 4; ++j)
                render();
            eventLoop->advanceTime(0.05);
            displayWindow();
        }
    }
};

// A tempo step makes the editor draw the phrase's notes again while the line
// stands over them; the line's column is then drawn again on the next tick
// without saved pixels. Nothing of the line may stay there, nor of the line
// at the phrase's start, where the stopped key showed it.
TEST_F(EditorPlayCursorTest, TempoChangesWhileTheKeyPlaysLeaveOneLineAtThePlayPosition)
{
    OVKeyMapping* mapping = mapPhrase(60, makeFixturePhrase(120));
    ASSERT_EQ(showKey(60), mapping);
    ASSERT_TRUE(editor->isPlayCursorRunning());
    start();
    const Picture clean = pictureWithoutCursor();
    EXPECT_EQ(linesOver(clean), std::vector<int>{windowColumnOf(editor->getContentAnchor().x)}) << "the stopped key's start";

    editor->handleAction(KTAction::createWithName(KTSTR("play")));
    playOn(0.3);
    ASSERT_TRUE(editor->isPlaying());
    EXPECT_EQ(linesOver(clean), std::vector<int>{windowColumnOf(editor->getCurrentPositionMarkerCoord())});
    // The instrument's tempo steps, and the key's own tempo factor halved and doubled.
    for (const char* change : {"increaseTempo", "increaseTempo", "makeDoubleTempo", "decreaseTempo", "makeHalfTempo"}) {
        const float before = editor->getCurrentPositionMarkerCoord();
        controller->handleAction(KTAction::createWithName(KTString::createWithCString(change)));
        playOn(0.2);
        ASSERT_TRUE(editor->isPlaying()) << change;
        const float at = editor->getCurrentPositionMarkerCoord();
        EXPECT_GT(at, before) << change;
        EXPECT_EQ(at, editor->getExpectedPositionMarkerCoord()) << change;
        EXPECT_EQ(linesOver(clean), std::vector<int>{windowColumnOf(at)}) << change;
    }
}

// The key plays with its line drawn over saved pixels when the browser's tab
// takes the editor out of the window. Out of it, the editor is scrolled (as
// a resize of the window or the program's change scroll it) and the play
// position moves on and is set anew (as the transport's stop sets it):
// nothing is drawn and nothing raises. Back on its tab, the editor shows one
// line, at the key's play position.
TEST_F(EditorPlayCursorTest, AnEditorOutOfTheWindowDrawsNothingAndShowsItsLineWhereTheKeyIsWhenBack)
{
    OVKeyMapping* mapping = mapPhrase(60, makeFixturePhrase(120));
    ASSERT_EQ(showKey(60), mapping);
    start();
    const Picture clean = pictureWithoutCursor();
    editor->handleAction(KTAction::createWithName(KTSTR("play")));
    playOn(0.3);
    ASSERT_TRUE(editor->isPlaying());
    ASSERT_TRUE(editor->_hasCachedRectForPositionMarker());
    auto* tabs = KTCast<KTTabView>(controller->getValueForKey(KTSTR("tabView")));
    auto* clip = KTCast<KTClipView>(editor->getSuperview());
    ASSERT_NE(clip, nullptr);
    tabs->selectItemAtIndex(0);
    ASSERT_EQ(editor->getRootView(), nullptr);

    LogCapture log;
    const _KTPoint offset = clip->getDocumentViewOffset();
    KTException* raised = KTCatchException([&] {
        clip->scrollToOffsetAndDisplay(KTMakePoint(offset.x + 40, offset.y + 10));
        playOn(0.3);
        editor->updateAndDisplayPositionMarker();
        editor->setArrangementCurrentPos(0.5f);
        clip->scrollToOffsetAndDisplay(offset);
    });
    EXPECT_EQ(raised, nullptr) << (raised ? textOf(raised->getReason()) : "");
    EXPECT_EQ(log.countContaining("Assertion failed"), 0);

    showKey(60);
    ASSERT_NE(editor->getRootView(), nullptr);
    playOn(0.2);
    ASSERT_TRUE(editor->isPlaying());
    EXPECT_EQ(linesOver(clean), std::vector<int>{windowColumnOf(editor->getExpectedPositionMarkerCoord())});
}

} // namespace
