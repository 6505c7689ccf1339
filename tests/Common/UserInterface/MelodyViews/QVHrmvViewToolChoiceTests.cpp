// Which tool acts where the pointer is: the chosen tool over a note of a
// given size (its middle, ends, edges and tail), over nothing, and over the
// beat lines while the background edits the tempo.
#include "HrmvViewTestSupport.h"

#include "KTUserInterface/Events/KTEvent.h"

namespace hrmvtest {
namespace {

class HrmvToolChoiceTest : public HrmvViewTest {
protected:
    // One note of one second, `width` pixels wide and `height` high, at (0, 0).
    void showNote(float width, float height = 40)
    {
        addNotes({6000, 6000}, 1, 0);
        view->setPixPerSecond(width);
        view->noteHeight = height;
        showMelody();
    }
    // The tool acting at the point: the note's representation as the hover
    // and the mouse-down find it (the hit records where it was hit).
    int actingTool(int tool, float x, float y, int keyFlags = 0)
    {
        const _KTPoint point = KTMakePoint(x, y);
        TZDisplayRep* hit = melodyRep->getRepresentationOfTypesAtPoint(view->getHitSubrepTypes(), point);
        if (hit && hit != noteRep(0))
            hit = nullptr;
        return view->getActualUsedToolMode(tool, hit ? hit : noteRep(0), point, keyFlags);
    }

    struct Case {
        int tool;
        float x, y;
        int keyFlags;
        int acting;
    };
    void check(std::initializer_list<Case> cases, const char* label)
    {
        for (const Case& c : cases)
            EXPECT_EQ(actingTool(c.tool, c.x, c.y, c.keyFlags), c.acting)
                << label << ": tool " << c.tool << " at " << c.x << "," << c.y << " flags " << c.keyFlags;
    }
};

TEST_F(HrmvToolChoiceTest, TheSelectToolOverANoteOf100By40)
{
    showNote(100);
    // Band (0, 11, 100, 18): rows 11 to 28; ends 20 % of the width.
    check({{0, 10, 20, 0, 10}, {0, 50, 20, 0, 6}, {0, 95, 20, 0, 11}, {0, 50, 5, 0, 3}, {0, 50, 5, KTOptionKeyFlag, 4},
              {0, 50, 11, 0, 6}, {0, 50, 10, 0, 3}, {0, 50, 28, 0, 6}, {0, 50, 29, 0, 3}, {0, 19, 20, 0, 10}, {0, 21, 20, 0, 6},
              {0, 81, 20, 0, 11}},
        "100 x 40");
}

TEST_F(HrmvToolChoiceTest, NarrowAndLowNotes)
{
    showNote(12);
    check({{0, 1, 20, 0, 6}, {0, 11, 20, 0, 6}}, "12 wide: pitch wherever in the band");
}

TEST_F(HrmvToolChoiceTest, ALowNoteKeepsABandOfTenPixels)
{
    showNote(100, 30);
    check({{0, 50, 10, 0, 6}, {0, 50, 19, 0, 6}, {0, 50, 9, 0, 3}, {0, 50, 20, 0, 3}}, "30 high: band rows 10 to 19");
}

TEST_F(HrmvToolChoiceTest, ANoteOf60PixelsMovesAndStretchesByItsOuterQuarters)
{
    showNote(60);
    check({{0, 14, 20, 0, 10}, {0, 30, 20, 0, 6}, {0, 46, 20, 0, 11}}, "60 wide");
}

TEST_F(HrmvToolChoiceTest, TheTailOfANoteEditsItsTransition)
{
    showNote(60);
    check({{6, 44, 20, 0, 6}, {6, 45, 20, 0, 31}, {6, 59, 20, 0, 31}, {8, 45, 20, 0, 31}, {9, 20, 20, 0, 9},
              // Formant and amplitude without a change towards the next note: no transition.
              {14, 59, 20, 0, 14}, {16, 59, 20, 0, 16},
              // Note separation: Option splits segments, wherever.
              {3, 30, 20, 0, 3}, {3, 30, 20, KTOptionKeyFlag, 4},
              // Any other tool acts as chosen.
              {13, 59, 20, 0, 13}, {41, 30, 20, 0, 41}},
        "60 wide");
}

TEST_F(HrmvToolChoiceTest, APitchToolOverSixteenPixelsHasNoTail)
{
    showNote(16);
    check({{6, 15, 20, 0, 6}, {6, 0, 20, 0, 6}}, "16 wide");
}

TEST_F(HrmvToolChoiceTest, TheTimeToolsTailHasNoLowerLimit)
{
    showNote(12);
    check({{10, 8, 20, 0, 10}, {10, 9, 20, 0, 11}, {10, 11, 20, 0, 11}}, "12 wide");
}

TEST_F(HrmvToolChoiceTest, TheTimeToolOverAWideNote)
{
    showNote(100);
    check({{10, 79, 20, 0, 10}, {10, 80, 20, 0, 11}}, "100 wide");
}

TEST_F(HrmvToolChoiceTest, CorrectingTheDefinitionDependsOnTonalMeaning)
{
    showNote(100);
    check({{43, 50, 2, 0, 7}, {43, 50, 38, 0, 7}}, "tonal: the whole height corrects the pitch");
    melody->setNotesHaveTonalMeaning(false);
    check({{43, 50, 20, 0, 43}}, "rhythm only");
}

TEST_F(HrmvToolChoiceTest, OverNothingOnlyTheSelectToolMayEditTheTempoAtABeatLine)
{
    addNotes({6000});
    view->setPixPerSecond(100);
    showMelody();
    struct Case {
        const char* label;
        int tool;
        bool tempoEditing;
        float x;
        int acting;
    } cases[] = {
        {"another tool", 6, true, 50, 6},
        {"no tempo editing", 0, false, 50, 0},
        // 120 BPM: a beat line every 50 pixels.
        {"3.9 pixels from a beat line", 0, true, 53.9f, 35},
        {"4.0 pixels from it", 0, true, 54, 0},
        {"on it", 0, true, 100, 35},
    };
    for (const Case& c : cases) {
        view->setTempoEditingByMovingBackgroundEnabled(c.tempoEditing);
        EXPECT_EQ(view->getActualUsedToolMode(c.tool, nullptr, KTMakePoint(c.x, 100), 0), c.acting) << c.label;
    }
}

} // namespace
} // namespace hrmvtest
