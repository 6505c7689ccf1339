// The note editor's pitch ruler: keyboard tile geometry, labels and fonts,
// octave numbers, separator lines and the key buttons, headless beside a
// note editor in its window's clip view.
#include "../MelodyViews/EditorViewTestSupport.h"
#include "RulerTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Rulers/QVEditorVertiRulerView.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Text/KTFont.h"

#include <cmath>
#include <string>

using namespace hrmvtest;
using rulertest::Drawing;

namespace {

// The tests put a pitch ruler beside a note editor at a known zoom and content anchor, then check
// it through recorded drawing calls, its tile geometry and synthetic clicks. Cents become y
// positions through the editor's anchor and cent height, and y grows downwards, so higher pitches
// have smaller y. The ruler keeps one octave as a background tile, so a test that changes zoom,
// scale or snap mode invalidates the tiles before it draws again. Clicks act on the editor's tone
// scale, and their effect is read back from there.
constexpr float kAnchorY = 1500;

class PitchRulerTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        ruler = KTRef<QVEditorVertiRulerView>::adopt(KTNewObject<QVEditorVertiRulerView>());
        clip->setVerticalRulerView(ruler.get());
        showButtons(false);
        setPixPerCent(0.1f);
    }
    void TearDown() override
    {
        // The fixture lets go of its ruler before the base class teardown runs.
        ruler = KTRef<QVEditorVertiRulerView>();
        EditorViewTest::TearDown();
    }

    void setPixPerCent(float value)
    {
        view->setPixPerCent(value);
        // Pinning the anchor after each zoom change lets expected positions be worked out from
        // kAnchorY.
        view->setContentAnchor(KTMakePoint(0, kAnchorY));
        ruler->invalidateBackgroundTiles();
    }
    // Scale snap shows the buttons; free pitch the keyboard.
    void showButtons(bool flag) { view->setCurrentNoteSnapMode(flag ? 4 : 0); }
    Drawing draw(_KTRect rect) { return rulertest::drawRecorded(ruler.get(), rect, 60, 400); }
    // The ruler y at which the editor reads these cents above the scale's note 0.
    float yForCents(float cents) { return view->getContentAnchor().y - (cents + view->getToneScale()->centForNote(0)) * view->getCentHeight(); }
    void click(float cents, int keyFlags = 0) { ruler->mouseDown(KTMakePoint(10, yForCents(cents)), keyFlags, 1); }
    std::string label(int k)
    {
        // A ruler can return null here, and building a std::string from null is undefined, so null
        // becomes an empty string.
        KTString* text = ruler->getLabelForKey(k);
        return text ? text->getCString() : "";
    }
    std::string name(int k) { return view->getToneScale()->getRelativeNoteNameForNote(k)->getCString(); }
    int keyBase() { return view->getToneScale()->keyBaseNote(); }

    KTRef<QVEditorVertiRulerView> ruler;
};

TEST_F(PitchRulerTest, TheKeyboardTileIsOneOctaveWithEvenKeysAndTheLabelFontFollowsTheZoom)
{
    EXPECT_EQ(ruler->getRulerWidth(), 40);
    struct Case {
        float pixPerCent;
        float octave;
        float fontHeight;
    };
    // An octave is 1200 cents, so 0.12 pixels per cent gives 144 pixels and semitones of 12.
    // Semitones of 10, 12, 15 and 25 pixels expect fonts of 8, 10, 12 and 12: the font stops
    // growing at 12.
    for (Case c : {Case{0.1f, 120, 8}, Case{0.12f, 144, 10}, Case{0.15f, 180, 12}, Case{0.25f, 300, 12}}) {
        setPixPerCent(c.pixPerCent);
        Drawing drawing = draw(KTMakeRect(0, 0, 40, 3000));
        ASSERT_TRUE(ruler->areTilesValid());
        EXPECT_EQ(ruler->getTileRect().height, c.octave) << c.pixPerCent;
        EXPECT_EQ(ruler->getTileRect().width, 40);
        // Note 0 is the lowest key band, one semitone high.
        const _KTRect band = ruler->getOctaveLabelRect();
        // The lowest band ends at the bottom of the tile: at 120 pixels per octave it starts at
        // 120 - 10 = 110.
        EXPECT_EQ(band.y, c.octave - c.octave / 12) << c.pixPerCent;
        EXPECT_EQ(band.height, c.octave / 12) << c.pixPerCent;
        // Without a recorded box the loop below would pass without checking anything.
        ASSERT_FALSE(drawing.boxes.empty()) << c.pixPerCent;
        for (const auto& box : drawing.boxes)
            EXPECT_EQ(box.fontHeight, KTFont::getSystemFontOfHeight(c.fontHeight)->getHeight()) << c.pixPerCent << " " << box.text;
    }
}

TEST_F(PitchRulerTest, UnevenScaleStepsGiveKeysOfTheirOwnHeight)
{
    // Note 1 moves up to 150 cents, so at 0.1 pixels per cent note 0 is 15 pixels high and starts
    // at 120 - 15 = 105. The octave itself stays 1200 cents.
    view->getToneScale()->setScaleNote_toCent(1, 150);
    ruler->invalidateBackgroundTiles();
    draw(KTMakeRect(0, 0, 40, 300));
    EXPECT_EQ(ruler->getTileRect().height, 120);
    // Note 0 now spans 150 cents.
    EXPECT_EQ(ruler->getOctaveLabelRect().y, 105);
    EXPECT_EQ(ruler->getOctaveLabelRect().height, 15);
}

TEST_F(PitchRulerTest, OctaveNumbersStandRightOfTheNoteNameInTheBandOfNoteZero)
{
    Drawing drawing = draw(KTMakeRect(0, 0, 40, 3000));
    const int difference = TZToneScale::getMidiOctaveToNamedOctaveDifference();
    // The band of note 0 in the octave just above the content anchor, moved
    // by the view's row offset (50 cents at 0.1 pixels per cent).
    const float firstTop = kAnchorY - 120 + 5 + 110;
    for (int i : {0, 3, 11}) {
        // The number starts with three spaces and the label of note 0 ends with three, which
        // leaves room for both in one band.
        const std::string text = "   " + std::to_string(i - difference);
        // Each octave up lies 120 pixels higher: firstTop is 1495, so octave 3 starts at 1135 and
        // octave 11 at 175.
        const float top = firstTop - i * 120;
        // Bit 1 marks the light copy one pixel right and down, bit 2 the darker text at the band's
        // own corner; 3 means both were drawn.
        int found = 0;
        for (const auto& box : drawing.boxes) {
            if (box.text != text || box.rect.width != 41 || box.rect.height != 11)
                continue;
            if (box.rect.x == 1 && box.rect.y == top + 1) {
                EXPECT_FLOAT_EQ(box.grey, 0.9f);
                found |= 1;
            } else if (box.rect.x == 0 && box.rect.y == top) {
                EXPECT_FLOAT_EQ(box.grey, 0.5f);
                found |= 2;
            }
        }
        EXPECT_EQ(found, 3) << text;
    }
    EXPECT_EQ(label(0), name(0) + "   ");
    EXPECT_EQ(label(4), name(4));

    // Only labels meeting the repainted rectangle are drawn, in the darker
    // greys while a pitch snap is on.
    view->setCurrentNoteSnapMode(3);
    ruler->invalidateBackgroundTiles();
    // This strip, 1135 to 1146, covers just the number of octave 3, whose light copy is drawn
    // before the dark text.
    Drawing part = draw(KTMakeRect(0, firstTop - 3 * 120, 40, 11));
    ASSERT_EQ(part.boxes.size(), 2u);
    EXPECT_EQ(part.boxes[0].text, "   " + std::to_string(3 - difference));
    EXPECT_FLOAT_EQ(part.boxes[0].grey, 0.8f);
    EXPECT_FLOAT_EQ(part.boxes[1].grey, 0.333f);
}

TEST_F(PitchRulerTest, SeparatorLinesRunDownTheRightEdgeExceptInButtonMode)
{
    Drawing drawing = draw(KTMakeRect(0, 40, 40, 200));
    ASSERT_EQ(drawing.lines.size(), 2u);
    const auto& light = drawing.lines[0];
    const auto& dark = drawing.lines[1];
    EXPECT_EQ(light.x1, 38);
    EXPECT_EQ(light.x2, 38);
    EXPECT_EQ(light.y1, 40);
    // The lines span only the repainted rectangle, whose last row is 40 + 200 - 1 = 239.
    EXPECT_EQ(light.y2, 239);
    EXPECT_NEAR(light.red, 0.666f, 0.001f);
    EXPECT_EQ(dark.x1, 39);
    EXPECT_EQ(dark.y2, 239);
    EXPECT_EQ(dark.red, 0);

    showButtons(true);
    ruler->invalidateBackgroundTiles();
    EXPECT_TRUE(draw(KTMakeRect(0, 40, 40, 200)).lines.empty());
}

TEST_F(PitchRulerTest, AKeyButtonChoosesTheNearestSemitoneAlsoBelowNoteZero)
{
    showButtons(true);
    struct Case {
        float cents;
        int key;
    };
    // Rounding goes to the nearest semitone and then wraps into 0 to 11, also for negative cents:
    // 1160 rounds to 12 and gives 0, -60 rounds to -1 and gives 11, -160 rounds to -2 and gives
    // 10.
    for (Case c : {Case{49, 0}, Case{50.5f, 1}, Case{149, 1}, Case{1160, 0}, Case{-49, 0}, Case{-60, 11}, Case{-160, 10}, Case{-1160, 0}}) {
        // No case expects key 5, so a click that changed nothing would fail.
        view->takeBaseKey(5, false);
        click(c.cents);
        EXPECT_EQ(keyBase(), c.key) << c.cents;
    }
}

TEST_F(PitchRulerTest, ShiftClickTogglesMinorAndMajorAndAMinorBaseNoteReadsWithM)
{
    showButtons(true);
    // Drawing makes the tiles valid first; otherwise the check after the click would prove
    // nothing.
    draw(KTMakeRect(0, 0, 40, 300));
    const bool minor = view->getToneScale()->isThirdMinor();
    click(200);
    EXPECT_FALSE(ruler->areTilesValid()); // the pressed button changes
    EXPECT_EQ(view->getToneScale()->isThirdMinor(), minor);
    EXPECT_EQ(keyBase(), 2);
    click(900, KTShiftKeyFlag);
    EXPECT_EQ(keyBase(), 9);
    EXPECT_NE(view->getToneScale()->isThirdMinor(), minor);
    // The scale's initial third is not assumed: if the first Shift click led to major, a second
    // one on the same key leads to minor.
    if (!view->getToneScale()->isThirdMinor())
        click(900, KTShiftKeyFlag);
    ASSERT_TRUE(view->getToneScale()->isThirdMinor());
    EXPECT_EQ(label(9), name(9) + "m");
    // Only the base note, now 9, carries the "m"; other keys keep their plain names.
    EXPECT_EQ(label(2), name(2));
    EXPECT_EQ(label(0), name(0));

    click(900, KTShiftKeyFlag);
    ASSERT_FALSE(view->getToneScale()->isThirdMinor());
    EXPECT_EQ(label(9), name(9));
}

TEST_F(PitchRulerTest, ClicksOnTheKeyboardAndRulersWithoutEditorDoNothing)
{
    view->takeBaseKey(5, false);
    draw(KTMakeRect(0, 0, 40, 300));
    // SetUp left the snap mode at 0, so the keyboard is showing, and even a Shift click must leave
    // both the base key and the tiles as they were.
    click(200, KTShiftKeyFlag);
    EXPECT_EQ(keyBase(), 5);
    EXPECT_TRUE(ruler->areTilesValid());

    // This ruler is never given to a clip view, so it has no editor to take a scale or zoom from.
    KTRef<QVEditorVertiRulerView> alone = KTRef<QVEditorVertiRulerView>::adopt(KTNewObject<QVEditorVertiRulerView>());
    alone->makeBackImage();
    EXPECT_FALSE(alone->areTilesValid());
    EXPECT_EQ(alone->getBackgroundTiles()->getCount(), 0);
    alone->mouseDown(KTMakePoint(10, 10), 0, 1);
    Drawing drawing = rulertest::drawRecorded(alone.get(), KTMakeRect(0, 0, 40, 100), 60, 120);
    EXPECT_TRUE(drawing.lines.empty());
    EXPECT_TRUE(drawing.boxes.empty());
    // The attached ruler still answers for the same key, so the null below comes from the missing
    // editor.
    EXPECT_EQ(label(0), name(0) + "   ");
    EXPECT_EQ(alone->getLabelForKey(0), nullptr);
}

} // namespace
