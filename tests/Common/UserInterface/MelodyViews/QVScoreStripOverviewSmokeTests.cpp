// A note editor in a real GTK window with its score strip and ruler below and
// both scroller overviews, over a recorded phrase: read back from the X
// server, the loudest column of the horizontal miniature reaches 80 % of its
// half height, and the clef stands in the strip's ruler. Needs a display (CI
// gives it a virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"
#include "MelodyViews/EditorViewTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"
#include "Common/UserInterface/Rulers/QVScoreVertiRulerView.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtk/gtk.h>

namespace {

// Builds the editor, its scroll view with both overviews, and the strip with its ruler in one
// window, shows it, and compares what reached the screen with what the views hold. The horizontal
// overview's own image gives the highest point and its column; the same column is then fetched
// from the window, and the ruler's area is fetched to count dark pixels. Everything happens in a
// single test because the order of the teardown matters: views let go of the melody first, then
// the window closes, then melodies, segments and recordings go, all while the display's loop is
// still running.
class ScoreStripOverviewSmokeTest : public WaveSegmentTest {};

// Dark means a mean channel value below 100; alpha is ignored.
bool isDark(const guchar* p) { return p[0] + p[1] + p[2] < 300; }

TEST_F(ScoreStripOverviewSmokeTest, TheMiniatureReachesEightyPercentAndTheClefStandsInTheRuler)
{
    // Declared outside the inner block, so the loop outlives the application, the window and all
    // the views made in it.
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    {
        RecordingApplicationScope application;
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        QVScoreNoteImagesCleanUpHandler(nullptr);
        AnalysedWave* wave = makeWave(3.0);
        // At 441 frames a second, frames 441 to 881 cover the second from 1.0 to 2.0, the middle
        // note, which is four times as loud as its neighbours.
        fillTable(wave->origEnvelope(), [](int frame) { return frame >= 441 && frame < 882 ? 0.8f : 0.2f; });
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6400);
        addNote(wave, 2.0, 2.05, 2.9, 6700);
        QVMelody* melody = makeSegmentInMelody(wave)->getMelody();

        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(700, 400));
        KTRef<hrmvtest::TestEditorView> editor = KTRef<hrmvtest::TestEditorView>::adopt(KTNewObject<hrmvtest::TestEditorView>());
        editor->setFrame(KTMakeRect(0, 0, 2000, 1200));
        editor->setAutosizeToRepresentations(false);
        // The 2000 pixel wide view then spans 20 s, so the three-second phrase fills only the left
        // part of the miniature.
        editor->setPixPerSecond(100);
        editor->setPixPerCent(0.1f);
        editor->setContentAnchor(KTMakePoint(0, 900));
        KTRef<QVEditorMelodyRep> root = KTRef<QVEditorMelodyRep>::adopt(KTNewObject<QVEditorMelodyRep>());
        // The melody and the editor both have to know the root: one to report its changes, the
        // other to draw it.
        melody->addRepresentation(root.get());
        editor->addRepresentation(root.get());
        editor->setSelectedRepresentation(root.get());

        KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(0, 0, 700, 300));
        scroll->setHasHorizontalScroller(true);
        scroll->setHasVerticalScroller(true);
        scroll->setDocumentView(editor.get());
        window->addView(scroll.get());
        // The knob away from the music, so that the miniature shows beside it.
        scroll->getClipView()->setDocumentViewOffset(KTMakePoint(1300, 0));
        KTRef<QVHorizScrollerOverview> horizontal = KTRef<QVHorizScrollerOverview>::adopt(KTNewObject<QVHorizScrollerOverview>());
        scroll->getHorizontalScroller()->addSubview(horizontal.get());
        // Fits the overview to the scroller it has just been put into, so it comes after
        // addSubview.
        horizontal->tile();
        KTRef<QVVertiScrollerOverview> vertical = KTRef<QVVertiScrollerOverview>::adopt(KTNewObject<QVVertiScrollerOverview>());
        scroll->getVerticalScroller()->addSubview(vertical.get());
        vertical->tile();

        KTRef<QVScoreNoteView> strip = KTRef<QVScoreNoteView>::adopt(KTNewObject<QVScoreNoteView>());
        strip->setFrame(KTMakeRect(0, 0, 660, 80));
        strip->setAutosizeToRepresentations(false);
        // The strip takes its scale from the editor, so it is linked before it is given a melody.
        strip->setHrmvView(editor.get());
        KTRef<KTClipView> stripClip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        window->addView(stripClip.get());
        stripClip->setDocumentView(strip.get());
        KTRef<QVScoreVertiRulerView> ruler = KTRef<QVScoreVertiRulerView>::adopt(KTNewObject<QVScoreVertiRulerView>());
        stripClip->setVerticalRulerView(ruler.get());
        // Lies ten pixels below the scroll view, which ends at 300, and inside the window's height
        // of 400.
        stripClip->setEnclosingFrame(KTMakeRect(0, 310, 700, 80));
        strip->setMelody(melody);

        GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
        ASSERT_NE(area, nullptr);

        // The miniature: its loudest column against the X server's pixels.
        KTImage* image = horizontal->getContentImage();
        ASSERT_NE(image, nullptr);
        const int width = int(image->getSize().width);
        const int height = int(image->getSize().height);
        // Starting at the image's height means that no opaque pixel has been found yet.
        int loudest = -1, top = height;
        // Each column is searched only above the best row so far, so top keeps shrinking and
        // loudest ends as the leftmost column that reaches the highest row.
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < top; ++y) {
                uint8_t r = 0, g = 0, b = 0, a = 0;
                image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
                if (a > 0) {
                    top = y;
                    loudest = x;
                    break;
                }
            }
        ASSERT_GE(loudest, 0);
        const float half = height / 2.0f;
        // With a height of 20 the half is 10 and the peak should stand at row 2; 1.5 rows are
        // allowed for rounding.
        EXPECT_NEAR(top, half - 0.8f * half, 1.5);
        // The window's pixels are addressed from the root view, so the column found in the image
        // has to be converted first.
        const _KTPoint column = horizontal->transformPointToRootView(KTMakePoint(float(loudest), 0));
        // One column of the miniature, as tall as its image; despite the name it has nothing to do
        // with the score strip.
        GdkPixbuf* strip_pixels = gdk_pixbuf_get_from_window(area, int(column.x), int(column.y), 1, height);
        ASSERT_NE(strip_pixels, nullptr);
        // Rows may be padded, so moving down one row means adding the stride, not the width times
        // the channels.
        const int stride = gdk_pixbuf_get_rowstride(strip_pixels);
        const guchar* data = gdk_pixbuf_read_pixels(strip_pixels);
        // The loudest column extends around the middle row, so that row must be dark on the screen
        // too.
        EXPECT_TRUE(isDark(data + int(half) * stride)) << "the column's middle is drawn";
        g_object_unref(strip_pixels);

        // The clef: dark ink in the ruler around the staff's middle.
        const _KTPoint corner = ruler->transformPointToRootView(KTMakePoint(0, 0));
        // Stays within the 40 pixel wide ruler and covers the rows of the staff.
        GdkPixbuf* rulerPixels = gdk_pixbuf_get_from_window(area, int(corner.x), int(corner.y), 36, 60);
        ASSERT_NE(rulerPixels, nullptr);
        const int rulerStride = gdk_pixbuf_get_rowstride(rulerPixels);
        // A pixel takes three or four bytes depending on alpha, so the step along a row is asked
        // for.
        const int channels = gdk_pixbuf_get_n_channels(rulerPixels);
        const guchar* rulerData = gdk_pixbuf_read_pixels(rulerPixels);
        int ink = 0;
        // From row 22 to 58 every sixth row is left out: 28 is a staff line and skipped, 29 is
        // counted.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 36; ++x)
                // Staff rows aside: only the clef is dark between them.
                if (isDark(rulerData + y * rulerStride + x * channels) && (y < 22 || y > 58 || (y - 22) % 6 != 0))
                    ++ink;
        EXPECT_GT(ink, 20) << "the clef";
        g_object_unref(rulerPixels);

        // The views let go of the melody and the root is disposed before the window closes; the
        // melody itself is released only further down.
        strip->setMelody(nullptr);
        horizontal->responderHierarchyWillBeReleased();
        vertical->responderHierarchyWillBeReleased();
        root->disposeRepresentation();
        window->close();
        QVScoreNoteImagesCleanUpHandler(nullptr);
        // The recording's file caches fill on the display's loop: everything
        // that holds them goes before the loop does.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        // These are plain pointers with a reference held by the fixture's list, so each is
        // released by hand after its notes are disposed.
        for (QVMelody* made : melodies) {
            made->disposeNotes();
            made->release();
        }
        // Emptied here so that the fixture's own teardown finds nothing left to release a second
        // time.
        melodies.clear();
        segments.clear();
        waves.clear();
        // Releasing can queue further notifications, so the queue is emptied after each stage
        // while their receivers and the loop still exist.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        QVSourceWavePool::si()->_resetForTesting();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
}

} // namespace
