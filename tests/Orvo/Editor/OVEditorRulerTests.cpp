// The instrument editor's rulers: the time ruler's cycle range and start
// marker snapped to the display grid, its handles, and the pitch ruler's
// selection of a pitch row.
#include "EditorTestSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Editor/OVEditorHorizRulerView.h"
#include "Orvo/Editor/OVEditorVertiRulerView.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

class EditorRulerTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped())
            return;
        auto* scrollView = KTCast<KTScrollView>(editor->getEnclosingScrollView());
        ASSERT_NE(scrollView, nullptr);
        timeRuler = KTCast<OVEditorHorizRulerView>(scrollView->getHorizontalRulerView());
        pitchRuler = KTCast<OVEditorVertiRulerView>(scrollView->getVerticalRulerView());
        ASSERT_NE(timeRuler, nullptr) << "the editor puts the instrument's rulers on its scroll view";
        ASSERT_NE(pitchRuler, nullptr);
    }
    QVTimeTrack* timeTrack() { return editor->getArrangement()->getTimeTrack(); }
    double timeOfBeat(double beat) { return timeTrack()->getSongTimeForBeat(beat); }
    double beatOf(double seconds) { return timeTrack()->getBeatForSongTime(seconds); }

    OVEditorHorizRulerView* timeRuler = nullptr;
    OVEditorVertiRulerView* pitchRuler = nullptr;
};

TEST_F(EditorRulerTest, RulerWidths)
{
    EXPECT_EQ(timeRuler->getRulerWidth(), 24);
    EXPECT_EQ(pitchRuler->getRulerWidth(), 28);
}

TEST_F(EditorRulerTest, BeatsSnapToTheDisplayGridAtPointFortyNine)
{
    showFixture();
    editor->setDisplayGridQuanta(3072);
    const struct {
        float beat, snapped;
    } quarter[] = {{2.5f, 2}, {2.6f, 3}, {2.49f, 2}, {2.52f, 3}, {0.2f, 0}};
    for (const auto& c : quarter)
        EXPECT_FLOAT_EQ(timeRuler->quantizeLocatorBeat(c.beat), c.snapped) << c.beat;
    editor->setDisplayGridQuanta(1536);
    EXPECT_FLOAT_EQ(timeRuler->quantizeLocatorBeat(1.2f), 1.0f);
    EXPECT_FLOAT_EQ(timeRuler->quantizeLocatorBeat(1.3f), 1.5f);

    editor->setDisplayGridQuanta(3072);
    OVKeyMapping* mapping = editor->getKeyMapping();
    timeRuler->setArrangementPlayRangeEndPos(timeOfBeat(2.5));
    EXPECT_NEAR(beatOf(mapping->getCycleEndSongTime()), 2, 1e-6);
    timeRuler->setArrangementPlayRangeEndPos(timeOfBeat(2.6));
    EXPECT_NEAR(beatOf(mapping->getCycleEndSongTime()), 3, 1e-6);
    EXPECT_NEAR(beatOf(editor->getArrangement()->getArrangementPlayRangeEndPos()), 3, 1e-6) << "the key mapping keeps both equal";
}

TEST_F(EditorRulerTest, TheCycleKeepsOneBeatAndTheStartMarkerStaysBeforeItsEnd)
{
    OVKeyMapping* mapping = showFixture();
    timeRuler->setArrangementPlayRangeStartPos(timeOfBeat(0));
    timeRuler->setArrangementPlayRangeEndPos(timeOfBeat(2));
    timeRuler->setArrangementPlayRangeStartPos(timeOfBeat(3));
    EXPECT_NEAR(beatOf(mapping->getCycleStartSongTime()), 1, 1e-6) << "one beat before the end";
    timeRuler->setArrangementPlayRangeEndPos(timeOfBeat(0.2));
    EXPECT_NEAR(beatOf(mapping->getCycleEndSongTime()), 2, 1e-6) << "one beat after the start";
    timeRuler->setStartSongTime(timeOfBeat(5));
    EXPECT_NEAR(beatOf(mapping->getStartSongTime()), 1, 1e-6);
    EXPECT_LT(mapping->getStartSongTime(), mapping->getCycleEndSongTime());
}

TEST_F(EditorRulerTest, TheStartMarkersHandleLiesOverTheCycleBar)
{
    OVKeyMapping* mapping = showFixture();
    timeRuler->setArrangementPlayRangeStartPos(timeOfBeat(0));
    timeRuler->setArrangementPlayRangeEndPos(timeOfBeat(4));
    timeRuler->setStartSongTime(timeOfBeat(2));
    const _KTRect marker = timeRuler->getStartSongTimeRect();
    const _KTRect cycle = timeRuler->getMoveCycleRect();
    const float height = timeRuler->getBounds().height;
    expectRect(marker, timeRuler->getXCoordForSongTime(mapping->getStartSongTime()), height - 10, 10, 10);
    const float startX = timeRuler->getXCoordForSongTime(mapping->getCycleStartSongTime());
    expectRect(cycle, startX, height - 10, timeRuler->getXCoordForSongTime(mapping->getCycleEndSongTime()) - startX, 10);
    EXPECT_TRUE(KTContainsRect(cycle, marker)) << "the marker is tested first and wins where they meet";
}

TEST_F(EditorRulerTest, WithoutAKeyMappingTheHandlesAreEmptyAndTheSettersDoNothing)
{
    editor->setKeyMapping(nullptr);
    expectRect(timeRuler->getStartSongTimeRect(), 0, 0, 0, 0);
    expectRect(timeRuler->getMoveCycleRect(), 0, 0, 0, 0);
    timeRuler->setStartSongTime(1);
    timeRuler->setArrangementPlayRangeStartPos(1);
    timeRuler->setArrangementPlayRangeEndPos(2);
}

TEST_F(EditorRulerTest, APitchRowSelectsItsNotesAndAnEmptyRowClearsTheSelection)
{
    showFixture();
    const _KTRect e = tubeOf(2);
    pitchRuler->mouseDown(KTMakePoint(5, e.y + e.height / 2), 0, 1);
    KTList* selected = editor->getSelectedNotes();
    ASSERT_EQ(selected->getCount(), 1);
    EXPECT_EQ(selected->getObjectAtIndex(0), note(2));

    // The row of F (6500) holds no note.
    const _KTRect g = tubeOf(3);
    pitchRuler->mouseDown(KTMakePoint(5, g.y + g.height / 2 + 2 * g.height), 0, 1);
    EXPECT_EQ(editor->getSelectedNotes()->getCount(), 0);
}

TEST_F(EditorRulerTest, ThePitchTileIsOneOctaveOfNoteNames)
{
    showFixture();
    pitchRuler->invalidateBackgroundTiles();
    pitchRuler->makeBackImage();
    ASSERT_EQ(pitchRuler->getBackgroundTiles()->getCount(), 1);
    EXPECT_EQ(pitchRuler->getTileRect().height, float(int(1200 * editor->getCentHeight() + 0.5f)));
    const _KTRect base = pitchRuler->getBaseStepRect();
    EXPECT_EQ(base.y + base.height, pitchRuler->getTileRect().height) << "step 0 is the octave's lowest band";
    EXPECT_NEAR(base.height, 100 * editor->getCentHeight(), 1);
}

} // namespace

namespace {

// Every label of the pitch tile is drawn whole, centred on its lane, and
// inside its lane and the tile whenever its line fits there, at every zoom.
TEST_F(EditorRulerTest, EveryPitchLabelStandsWholeInItsLane)
{
    showFixture();
    for (const float lane : {6.0f, 8.0f, 10.0f, 12.0f, 16.0f, 24.0f}) {
        SCOPED_TRACE(lane);
        KTFont* font = OVEditorVertiRulerView::getLabelFont(lane);
        ASSERT_NE(font, nullptr);
        const float octave = 12 * lane;
        for (int k = 0; k < 12; ++k) {
            const float top = octave - (k + 1) * lane;
            const float bottom = top + lane;
            for (const char* name : {"C   ", "C#", "D#", "E", "F#", "Bb"}) {
                const _KTSize size = font->getSizeOfString(KTString::createWithCString(name));
                const _KTRect r = OVEditorVertiRulerView::getLabelRect(size, top, bottom, pitchRuler->getRulerWidth(), octave);
                EXPECT_FLOAT_EQ(r.height, size.height) << name << ": the whole text";
                EXPECT_NEAR(r.y + r.height / 2, top + (lane + 1) / 2, 0.01f) << name << ": on its lane";
                if (size.height <= lane + 1) {
                    EXPECT_GE(r.y, 0) << name << ": inside the tile";
                    EXPECT_LE(r.y + r.height, octave + 1) << name;
                    EXPECT_GE(r.y, top) << name;
                    EXPECT_LE(r.y + r.height, bottom + 1) << name;
                }
                EXPECT_GE(r.x, 1) << name;
            }
        }
    }
}

} // namespace

namespace {

// The pitch ruler's pixels (their alpha), row by row, and the runs of rows
// that hold ink: one label each.
struct PitchRulerPicture {
    int width = 0;
    std::vector<std::vector<uint8_t>> rows;

    bool isInked(int row) const
    {
        for (const uint8_t alpha : rows[size_t(row)])
            if (alpha != 0)
                return true;
        return false;
    }
    // [top, bottom) of each run of inked rows from first to last.
    std::vector<std::pair<int, int>> inkRuns(int first, int last) const
    {
        std::vector<std::pair<int, int>> runs;
        for (int row = first; row < last; ++row) {
            if (!isInked(row))
                continue;
            if (!runs.empty() && runs.back().second == row)
                runs.back().second = row + 1;
            else
                runs.push_back({row, row + 1});
        }
        return runs;
    }
    // Whether rows from `at` show the other picture's rows of that run.
    bool showsRunAt(const PitchRulerPicture& other, std::pair<int, int> run, int at) const
    {
        for (int i = 0; i < run.second - run.first; ++i)
            if (rows[size_t(at + i)] != other.rows[size_t(run.first + i)])
                return false;
        return true;
    }
};

class PitchRulerEdgeTest : public EditorRulerTest {
protected:
    // The ruler drawn for the rectangle: as the window draws it, or as its
    // tiles alone lay the labels, each centred on its lane.
    PitchRulerPicture draw(_KTRect rect, bool tilesAlone)
    {
        if (!pitchRuler->areTilesValid())
            pitchRuler->makeBackImage();
        const _KTRect bounds = pitchRuler->getBounds();
        KTRef<KTImage> canvas = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        canvas->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(bounds.width, bounds.height), 32, true);
        canvas->lockFocus();
        if (tilesAlone)
            pitchRuler->QVHrmvRulerView::drawBackgroundForRect(rect, pitchRuler->getBackgroundTiles());
        else
            pitchRuler->drawBackgroundForRect(rect, pitchRuler->getBackgroundTiles());
        canvas->unlockFocus();
        PitchRulerPicture picture;
        picture.width = int(bounds.width);
        for (int y = 0; y < int(bounds.height); ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < picture.width; ++x) {
                uint8_t r = 0, g = 0, b = 0, a = 0;
                canvas->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
                row.push_back(a);
            }
            picture.rows.push_back(row);
        }
        return picture;
    }
    // Scrolls the editor so that the ruler's visible part starts at the row.
    _KTRect scrollRulerTo(float top)
    {
        auto* clip = KTCast<KTClipView>(editor->getSuperview());
        EXPECT_NE(clip, nullptr);
        if (clip)
            clip->scrollToOffsetAndDisplay(KTMakePoint(clip->getDocumentViewOffset().x, top));
        return pitchRuler->getVisibleRect();
    }
    // The editor at the scale, the ruler's labels as its tiles lay them (the
    // runs of ink that the ruler's own bounds do not cut).
    std::vector<std::pair<int, int>> layLabels(float semitone)
    {
        setScales(editor->getPixPerSecond(), semitone / 100);
        pitchRuler->invalidateBackgroundTiles();
        const _KTRect bounds = pitchRuler->getBounds();
        tiles = draw(bounds, true);
        std::vector<std::pair<int, int>> whole;
        for (const auto& run : tiles.inkRuns(0, int(bounds.height)))
            if (run.first > 0 && run.second < int(bounds.height))
                whole.push_back(run);
        return whole;
    }
    // Draws the visible part as the window does; every label in it is one
    // the tiles lay whole, and the labels of the lanes in view stand where
    // the tiles lay them. Answers the runs of ink in view.
    std::vector<std::pair<int, int>> drawAndCheckVisiblePart(const std::vector<std::pair<int, int>>& laid)
    {
        const _KTRect visible = pitchRuler->getVisibleRect();
        first = int(visible.y);
        last = int(visible.y + visible.height);
        shown = draw(visible, false);
        const auto runs = shown.inkRuns(first, last);
        for (const auto& run : runs) {
            bool whole = false;
            for (const auto& label : laid)
                whole = whole || (label.second - label.first == run.second - run.first && shown.showsRunAt(tiles, label, run.first));
            EXPECT_TRUE(whole) << "the ink from row " << run.first << " to " << run.second << " is no whole label (view " << first << " to "
                               << last << ")";
        }
        for (const auto& label : laid) {
            if (label.first >= first && label.second <= last) {
                EXPECT_TRUE(shown.showsRunAt(tiles, label, label.first)) << "the label from row " << label.first;
            }
        }
        return runs;
    }

    PitchRulerPicture tiles, shown;
    int first = 0, last = 0;
};

// A label that the top or bottom edge of the ruler's visible part cuts is
// drawn whole inside it, moved in to the edge, when it then keeps a blank
// row to the next label, else not at all; every other label stays whole,
// centred on its lane, as the tiles lay it.
TEST_F(PitchRulerEdgeTest, ALabelCutByAnEdgeOfTheViewIsDrawnWholeInsideItOrNotAtAll)
{
    showFixture();
    const struct {
        float semitone; // pixels
        bool atTop;
        int cutRows; // of the label's ink, beyond the edge
        bool movedIn;
    } cases[] = {
        {20, true, 1, true},
        {20, true, 4, true},
        {20, false, 1, true},
        {20, false, 5, true},
        {10, true, 1, true},
        {10, true, 3, false},
        {10, false, 1, true},
        {10, false, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semitone << " px, " << (c.atTop ? "top" : "bottom") << ", " << c.cutRows << " rows cut");
        const auto laid = layLabels(c.semitone);
        ASSERT_GT(laid.size(), 24u);
        // A label half way along the scroll range, cut by the edge.
        const float documentHeight = pitchRuler->getBounds().height;
        const float height = pitchRuler->getVisibleRect().height;
        const float middle = c.atTop ? (documentHeight - height) / 2 : (documentHeight + height) / 2;
        std::pair<int, int> cut = laid.front();
        for (const auto& label : laid)
            if (std::fabs(float(label.first) - middle) < std::fabs(float(cut.first) - middle))
                cut = label;
        const float top = c.atTop ? float(cut.first + c.cutRows) : float(cut.second - c.cutRows) - height;
        ASSERT_FLOAT_EQ(scrollRulerTo(top).y, top);

        const auto runs = drawAndCheckVisiblePart(laid);
        const int inkHeight = cut.second - cut.first;
        const bool atEdge = shown.showsRunAt(tiles, cut, c.atTop ? first : last - inkHeight) && !runs.empty()
            && (c.atTop ? runs.front() == std::make_pair(first, first + inkHeight) : runs.back() == std::make_pair(last - inkHeight, last));
        EXPECT_EQ(atEdge, c.movedIn) << "the cut label moved in to the edge";
        if (!c.movedIn) {
            size_t inView = 0;
            for (const auto& label : laid)
                inView += label.first >= first && label.second <= last ? 1 : 0;
            EXPECT_EQ(runs.size(), inView) << "only the labels of the lanes in view";
        }
    }
}

// Scrolled to either end, as the window first shows the editor, the lanes
// at the ruler's ends show whole labels or none.
TEST_F(PitchRulerEdgeTest, AtEitherEndOfTheRangeEveryLabelInViewIsWhole)
{
    showFixture();
    for (const float semitone : {10.0f, 12.0f, 16.0f, 20.0f}) {
        const auto laid = layLabels(semitone);
        for (const bool atTop : {true, false}) {
            SCOPED_TRACE(testing::Message() << semitone << " px, " << (atTop ? "top" : "bottom"));
            const float top = atTop ? 0 : pitchRuler->getBounds().height - pitchRuler->getVisibleRect().height;
            ASSERT_FLOAT_EQ(scrollRulerTo(top).y, top);
            EXPECT_FALSE(drawAndCheckVisiblePart(laid).empty());
        }
    }
}

} // namespace
