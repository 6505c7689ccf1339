// The score strip in a real GTK window showing a melody in D major with a
// triplet, a note tied across a bar line and a remainder rest: read back from
// the X server, every dark pixel lies in a score note's rectangle or in the
// tie below the two heads, and the tie is there. Needs a display (CI gives it
// a virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"
#include "ScoreTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/QVScoreNoteRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <gtk/gtk.h>

namespace {

using namespace scoretest;

bool isDark(const guchar* p) { return p[0] + p[1] + p[2] < 600; }

TEST(ScoreNoteViewSmokeTest, GlyphInkLiesInsideTheNotesRectanglesAndTheTieBelowTheHeads)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    {
        RecordingApplicationScope application;
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        QVScoreNoteImagesCleanUpHandler(nullptr);
        KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
        QVArrangement* arrangement = document->getArrangement();
        QVMelody* melody = arrangement->getTrackAtIndex(0)->getMelody();
        prepareScoreArrangement(arrangement);
        addScoreNotes(melody, standardNotes());

        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(700, 80));
        KTRef<ScoreTestMelodyView> melodyView = KTRef<ScoreTestMelodyView>::adopt(KTNewObject<ScoreTestMelodyView>());
        melodyView->setPixPerSecond(101);
        melodyView->setContentAnchor(KTMakePoint(50.3f, 0));
        KTRef<QVScoreNoteView> strip = KTRef<QVScoreNoteView>::adopt(KTNewObject<QVScoreNoteView>());
        strip->setFrame(KTMakeRect(0, 0, 700, 80));
        strip->setAutosizeToRepresentations(false);
        strip->setHrmvView(melodyView.get());
        window->addView(strip.get());
        strip->setMelody(melody);

        GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
        ASSERT_NE(area, nullptr);
        KTList* reps = strip->getSelectedRepresentation()->getSubRepresentations();
        ASSERT_EQ(reps->getCount(), 7);
        std::vector<_KTRect> rects;
        for (int i = 0; i < reps->getCount(); ++i) {
            _KTRect r = static_cast<TZDisplayRep*>(reps->getObjectAtIndex(i))->getSelectionRect();
            const _KTPoint origin = strip->transformPointToRootView(KTMakePoint(r.x, r.y));
            rects.push_back(KTMakeRect(origin.x, origin.y, r.width, r.height));
        }
        // The tied E: heads at x 161 and 262 on y 58 - 27 = 31.
        auto* tied = static_cast<QVScoreNoteRep*>(reps->getObjectAtIndex(4));
        const _KTPoint head = strip->transformPointToRootView(KTMakePoint(tied->getNotePoint().x, 58 - 27));
        const _KTPoint bar = strip->transformPointToRootView(KTMakePoint(tied->getBarX(), 58 - 27));

        const _KTPoint corner = strip->transformPointToRootView(KTMakePoint(0, 0));
        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(area, int(corner.x), int(corner.y), 700, 80);
        ASSERT_NE(pixels, nullptr);
        const int stride = gdk_pixbuf_get_rowstride(pixels);
        const int channels = gdk_pixbuf_get_n_channels(pixels);
        const guchar* data = gdk_pixbuf_read_pixels(pixels);
        auto at = [&](int x, int y) { return data + y * stride + x * channels; };
        // Anti-aliased edges may spill one pixel past a rectangle.
        auto inRect = [&](const _KTRect& r, int x, int y) {
            const float px = corner.x + x, py = corner.y + y;
            return px >= r.x - 1 && px < r.x + r.width + 1 && py >= r.y - 1 && py < r.y + r.height + 1;
        };
        auto inTie = [&](int x, int y) {
            const float px = corner.x + x, py = corner.y + y;
            return px >= head.x && px <= bar.x && py >= head.y && py <= head.y + 8;
        };
        std::vector<int> inkPerNote(rects.size(), 0);
        int stray = 0, tieInk = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 700; ++x) {
                if (!isDark(at(x, y)))
                    continue;
                bool inside = false;
                for (size_t i = 0; i < rects.size(); ++i)
                    if (inRect(rects[i], x, y)) {
                        ++inkPerNote[i];
                        inside = true;
                    }
                if (inTie(x, y) && x > int(head.x - corner.x) + 8 && x < int(bar.x - corner.x) - 8)
                    ++tieInk; // between the heads' glyphs
                if (!inside && !inTie(x, y)) {
                    ++stray;
                    ADD_FAILURE() << "ink outside every note at " << x << ", " << y;
                    if (stray > 10)
                        break;
                }
            }
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_GT(inkPerNote[i], 10) << "note " << i;
        EXPECT_GT(tieInk, 10) << "the tie between the heads";
        // The tie hangs below the heads: nothing half way between them above their line.
        const int middle = int((head.x + bar.x) / 2 - corner.x);
        for (int y = 0; y < int(head.y - corner.y); ++y)
            EXPECT_FALSE(isDark(at(middle, y))) << y;
        g_object_unref(pixels);

        strip->setMelody(nullptr);
        window->close();
        QVScoreNoteImagesCleanUpHandler(nullptr);
    }
}

} // namespace
