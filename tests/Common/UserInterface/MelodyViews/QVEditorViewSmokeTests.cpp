// The note editor in a real GTK window: its pitch grid shows the black-key
// tile in the row of step 1 and the white-key tile in the row of step 0, and
// after a vertical zoom the rows are drawn at their new height. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "EditorViewTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace hrmvtest {
namespace {

// The window y of the middle of the row of a step in the visible octave band.
float rowMiddle(QVEditorView* view, KTClipView* clip, int step)
{
    const _KTRect visible = view->getVisibleRect();
    float top = float(int(view->getContentAnchor().y + view->getTileOffset().y));
    while (top > visible.y + 10)
        top -= view->getOctaveHeight();
    while (top < visible.y + 10)
        top += view->getOctaveHeight();
    const float* rows = view->getRowBoundaries();
    return top + 0.5f * (rows[step] + rows[step + 1]) - visible.y;
}

int brightness(const Rgb& rgb) { return rgb[0] + rgb[1] + rgb[2]; }

TEST(EditorViewSmokeTest, TheGridShowsBlackKeyRowsAndFollowsAVerticalZoom)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    QVAppearance::releaseCurrentAppearance();
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    KTRef<TestEditorController> controller = KTRef<TestEditorController>::adopt(KTNewObject<TestEditorController>());
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(400, 600));
    document->_addWindowController(controller.get());
    KTRef<TestEditorView> view = KTRef<TestEditorView>::adopt(KTNewObject<TestEditorView>());
    view->setFrame(KTMakeRect(0, 0, 8000, 3000));
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    window->addView(clip.get());
    clip->setDocumentView(view.get());
    clip->setEnclosingFrame(KTMakeRect(0, 0, 400, 600));
    controller->setHrmvView(view.get());
    controller->makeWindow();

    QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
    for (int i = 0; i < 3; ++i) {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(i, i, i + 1, 6000 + 200 * i);
        note->setMaximumEnergy(0.5f, i);
        melody->_insertNoteAtIndex(note.get(), i);
    }
    view->setArrangement(document->getArrangement());
    view->setPixPerCent(0.1f);
    view->_doZoom(1, 1, 1);
    const _KTPoint anchor = view->getContentAnchor();
    clip->setDocumentViewOffset(KTMakePoint(anchor.x, anchor.y - 6000 * view->getCentHeight() - 300));

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    // A few pixels into the beat, clear of its division lines.
    const int x = 12;
    const Rgb white = readPixel(area, x, int(rowMiddle(view.get(), clip.get(), 0)));
    const Rgb black = readPixel(area, x, int(rowMiddle(view.get(), clip.get(), 1)));
    EXPECT_GT(brightness(white), brightness(black) + 30);

    view->_doZoom(1, 2, 1);
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    EXPECT_EQ(view->getOctaveHeight(), 240);
    const Rgb zoomedBlack = readPixel(area, x, int(rowMiddle(view.get(), clip.get(), 1)));
    const Rgb zoomedWhite = readPixel(area, x, int(rowMiddle(view.get(), clip.get(), 2)));
    EXPECT_EQ(zoomedBlack, black);
    EXPECT_EQ(zoomedWhite, white);

    controller->close();
}

} // namespace
} // namespace hrmvtest
