// The note editor with its time and pitch rulers in a real GTK window: the
// pitch ruler shows black keys darker than white ones and its separator
// lines at the right edge, and in scale snap a press on a key button, put
// into GTK's own queue, makes that note the editor's key. Needs a display
// (CI gives it a virtual one); without one the test is skipped.
#include "../MelodyViews/EditorViewTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"
#include "Common/UserInterface/Rulers/QVEditorVertiRulerView.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace hrmvtest {
namespace {

int brightness(const Rgb& rgb) { return rgb[0] + rgb[1] + rgb[2]; }

TEST(PitchRulerSmokeTest, KeysAndSeparatorShowAndAButtonPressChoosesTheKey)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    QVAppearance::releaseCurrentAppearance();
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    KTRef<TestEditorController> controller = KTRef<TestEditorController>::adopt(KTNewObject<TestEditorController>());
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(400, 400));
    document->_addWindowController(controller.get());
    KTRef<TestEditorView> view = KTRef<TestEditorView>::adopt(KTNewObject<TestEditorView>());
    view->setFrame(KTMakeRect(0, 0, 4000, 3000));
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    window->addView(clip.get());
    clip->setDocumentView(view.get());
    clip->setEnclosingFrame(KTMakeRect(0, 0, 400, 400));
    KTRef<QVEditorHorizRulerView> timeRuler = KTRef<QVEditorHorizRulerView>::adopt(KTNewObject<QVEditorHorizRulerView>());
    KTRef<QVEditorVertiRulerView> ruler = KTRef<QVEditorVertiRulerView>::adopt(KTNewObject<QVEditorVertiRulerView>());
    clip->setHorizontalRulerView(timeRuler.get());
    clip->setVerticalRulerView(ruler.get());
    controller->setHrmvView(view.get());
    controller->makeWindow();

    view->setCurrentNoteSnapMode(0);
    view->setPixPerCent(0.1f);
    view->setContentAnchor(KTMakePoint(0, 1500));
    view->takeBaseKey(0, false);
    clip->setDocumentViewOffset(KTMakePoint(0, 1200));
    ruler->invalidateBackgroundTiles();

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    // The top of an octave of the ruler inside the visible part.
    const _KTRect visible = view->getVisibleRect();
    float top = view->getContentAnchor().y + view->getTileOffset().y;
    while (top > visible.y + 10)
        top -= view->getOctaveHeight();
    while (top < visible.y + 10)
        top += view->getOctaveHeight();
    ASSERT_LT(top + view->getOctaveHeight(), visible.y + visible.height);
    // The middle of key k's band: 10 pixels per key at this zoom, note 0 lowest.
    const auto keyMiddle = [&](int k) { return top + 115 - 10 * k; };
    const auto at = [&](float x, float y) {
        const _KTPoint w = ruler->transformPointToWindow(KTMakePoint(x, y));
        return readPixel(area, int(w.x), int(w.y));
    };
    EXPECT_GT(brightness(at(3, keyMiddle(2))), brightness(at(3, keyMiddle(1))) + 60);
    EXPECT_GT(brightness(at(3, keyMiddle(5))), brightness(at(3, keyMiddle(6))) + 60);
    EXPECT_LT(brightness(at(39, keyMiddle(4))), 60);
    EXPECT_NEAR(brightness(at(38, keyMiddle(4))) / 3, 170, 20);

    view->setCurrentNoteSnapMode(4);
    ruler->invalidateBackgroundTiles();
    window->displayContent();
    runPendingEvents();
    const _KTPoint press = ruler->transformPointToWindow(KTMakePoint(20, keyMiddle(7)));
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(press.x), int(press.y), 0));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(press.x), int(press.y), GDK_BUTTON1_MASK));
    ASSERT_TRUE(runUntil([&] { return view->getToneScale()->keyBaseNote() == 7; }));
    runPendingEvents();

    controller->close();
}

} // namespace
} // namespace hrmvtest
