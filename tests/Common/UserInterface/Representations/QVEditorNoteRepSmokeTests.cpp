// The note editor's blobs over a recorded phrase in a real GTK window: read
// back from the X server, each blob's colour lies at its own time on its own
// pitch row and nowhere else on that row, and after switching to the
// note-separation tool the separation lines appear between the notes. Needs
// a display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace hrmvtest {
namespace {

TEST(EditorNoteRepSmokeTest, BlobsLieAtTheirTimeAndPitchAndSeparatorsAppearWithTheirTool)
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
    window->setContentSize(KTMakeSize(600, 400));
    document->_addWindowController(controller.get());
    KTRef<TestEditorView> view = KTRef<TestEditorView>::adopt(KTNewObject<TestEditorView>());
    view->setFrame(KTMakeRect(0, 0, 8000, 3000));
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    window->addView(clip.get());
    clip->setDocumentView(view.get());
    clip->setEnclosingFrame(KTMakeRect(0, 0, 600, 400));
    controller->setHrmvView(view.get());
    controller->makeWindow();

    QVArrangement* arrangement = document->getArrangement();
    QVMelody* melody = arrangement->getTrackAtIndex(0)->getMelody();
    const std::string folder = (std::filesystem::temp_directory_path() / ("editor-blob-smoke-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::vector<KTRef<AnalysedWave>> waves;
    QVSourceWavePool::si()->_resetForTesting();
    recordPhrase(melody, {6000, 6500, 7000}, folder, waves);
    view->setFitsOnNextAdd(false);
    view->setPixPerSecond(150);
    view->setPixPerCent(0.1f);
    view->setArrangement(arrangement);
    view->setToolMode(QVEditTimeStretchTool);
    const _KTPoint anchor = view->getContentAnchor();
    clip->setDocumentViewOffset(KTMakePoint(anchor.x - 20, anchor.y - 6500 * view->getCentHeight() - 200));

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    const _KTRect visible = view->getVisibleRect();
    TZDisplayRep* root = view->getCurrentMelodyRep();
    KTNumber* blobType = TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType);
    const float pitches[] = {6000, 6500, 7000};
    int xs[3], ys[3];
    for (int i = 0; i < 3; ++i) {
        TZDisplayRep* blob = root->getSubRepresentationForItem(melody->noteAt(i), blobType);
        ASSERT_NE(blob, nullptr);
        const _KTRect r = blob->getAppearanceRect();
        // Expected from the recording alone: 0.1 s in, a second a note, on the note's pitch row.
        EXPECT_NEAR(r.x + r.width / 2, anchor.x + view->getPixPerSecond() * (0.6 + i), 2) << i;
        EXPECT_NEAR(r.y + r.height / 2, anchor.y - view->getCentHeight() * pitches[i], 1) << i;
        // A third into the note: clear of the beat lines at every half second.
        xs[i] = int(r.x + r.width / 3 - visible.x);
        ys[i] = int(r.y + r.height / 2 - visible.y);
        ASSERT_TRUE(xs[i] > 0 && xs[i] < 600 && ys[i] > 0 && ys[i] < 400)
            << i << ": " << xs[i] << ", " << ys[i] << " at " << view->getPixPerSecond() << " px/s, " << view->getCentHeight() << " px/cent";
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) {
                EXPECT_NE(readPixel(area, xs[i], ys[i]), readPixel(area, xs[j], ys[i]))
                    << "note " << i << " is drawn on its row, note " << j << " is not";
            }

    // Between the first two notes, half-way between their rows.
    const int boundary = int(anchor.x + view->getPixPerSecond() * 1.1 + 0.5f - visible.x);
    const int between = (ys[0] + ys[1]) / 2;
    const Rgb before = readPixel(area, boundary, between);
    view->setToolMode(QVNoteSeparationTool);
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    auto lineNear = [&](int row) {
        for (int dx = -1; dx <= 1; ++dx)
            if (readPixel(area, boundary + dx, row) != before)
                return true;
        return false;
    };
    EXPECT_TRUE(lineNear(between)) << "the separation line stands between the notes";

    controller->close();
    document = KTRef<QVArrangementDocument>();
    pool.get()->releaseCollectedObjects();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    waves.clear();
    QVSourceWavePool::si()->_resetForTesting();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace hrmvtest
