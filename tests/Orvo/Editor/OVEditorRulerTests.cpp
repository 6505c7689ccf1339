// The instrument editor's rulers: the time ruler's cycle range and start
// marker snapped to the display grid, its handles, and the pitch ruler's
// selection of a pitch row.
#include "EditorTestSupport.h"

#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Editor/OVEditorHorizRulerView.h"
#include "Orvo/Editor/OVEditorVertiRulerView.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
