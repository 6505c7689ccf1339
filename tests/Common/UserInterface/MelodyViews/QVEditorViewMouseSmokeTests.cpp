// A pitch drag in a real GTK window: a press on a note, a drag 30 pixels up
// and a release put into GTK's own queue move the blob 30 pixels up in the
// window's pixels, and the document's Undo puts it back. Needs a display (CI
// gives it a virtual one); without one the test is skipped.
#include "RecordedEditorTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace hrmvtest {
namespace {

TEST(EditorViewMouseSmokeTest, APitchDragMovesTheBlobAndUndoPutsItBack)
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

    QVArrangement* arrangement = document->getArrangement();
    QVMelody* melody = arrangement->getTrackAtIndex(0)->getMelody();
    const std::string folder = (std::filesystem::temp_directory_path() / ("editor-mouse-smoke-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::vector<KTRef<AnalysedWave>> waves;
    QVSourceWavePool::si()->_resetForTesting();
    recordPhrase(melody, {6000}, folder, waves);
    KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::retain(melody->noteAt(0));
    arrangement->getUndoManager()->clearStack();
    view->setArrangement(arrangement);
    view->setNoteSnapModeValue(0);
    view->setToolMode(QVEditPitchTool);
    const _KTPoint anchor = view->getContentAnchor();
    clip->setDocumentViewOffset(KTMakePoint(anchor.x - 50, anchor.y - 6000 * view->getCentHeight() - 300));

    // Selected from the start, so that the press changes no colour.
    view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), melody->melodyNotes());
    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    TZDisplayRep* blob = view->getCurrentMelodyRep()->getSubRepresentationForItem(note.get(), type(QVEditorNoteRepType));
    const _KTRect r = blob->getAppearanceRect();
    const _KTRect visible = view->getVisibleRect();
    const int x = int(r.x + 0.5f * r.width - visible.x);
    const int y = int(r.y + 0.5f * r.height - visible.y);
    const Rgb onBlob = readPixel(area, x, y);
    const Rgb above = readPixel(area, x, y - 30);
    ASSERT_NE(onBlob, above) << "the blob stands out from the grid";

    // The drag and the release wait in the queue for the tracking loop the press starts.
    putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, x, y - 10, GDK_BUTTON1_MASK));
    putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, x, y - 30, GDK_BUTTON1_MASK));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, x, y - 30, GDK_BUTTON1_MASK));
    GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, area, x, y, 0);
    gtk_main_do_event(press);
    gdk_event_free(press);
    EXPECT_FLOAT_EQ(note->pitchCenter(), 6000 + 30 / view->getCentHeight());

    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    // Rows round on their own: the blob lands within a pixel of 30 up.
    auto nearRow = [&](int row, Rgb colour) {
        for (int dy = -1; dy <= 1; ++dy)
            if (readPixel(area, x, row + dy) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(nearRow(y - 30, onBlob)) << "the blob is drawn 30 pixels up";

    arrangement->getUndoManager()->newUndoFrame();
    document->handleAction(KTAction::createWithName(KTSTR("KTUndo")));
    EXPECT_FLOAT_EQ(note->pitchCenter(), 6000);
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    EXPECT_EQ(readPixel(area, x, y), onBlob) << "and back at its place after Undo";
    EXPECT_EQ(readPixel(area, x, y - 30), above);

    controller->close();
    document = KTRef<QVArrangementDocument>();
    pool.get()->releaseCollectedObjects();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    note = KTRef<QVMelodyNote>();
    waves.clear();
    QVSourceWavePool::si()->_resetForTesting();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace hrmvtest
