// What the appearances draw, on a recording context: background tiles, the
// separator and beat-division lines, note blobs, their outlines and pitch
// curves.
#include "Appearances/DrawingRecorder.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/TZColorTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using drawtest::Drawn;
using drawtest::RecordingScope;

// Draws single elements through QVAppearance and its variants onto a recorder, then checks the
// number, order, colours and coordinates of what arrived. Each test opens a RecordingScope before
// it draws, since the drawing calls take no context and go to the focused one. Note colours are
// compared with entry(), which looks them up in the appearance's own table, so those checks follow
// the table and not fixed numbers. Where one test needs a second recording, a nested scope takes
// the focus and starts from an empty list.
class AppearanceDrawingTest : public testing::Test {
protected:
    void SetUp() override
    {
        appearance = KTRef<QVAppearance>::adopt(KTNewObject<QVAppearance>());
        blue = KTRef<QVAppearance>::adopt(KTNewObject<QVAppearanceBlue>());
    }
    void TearDown() override { KTGraphicsContext::rollbackToFocusIndex(0); }
    // The table colour the blob code reads for a fraction.
    std::vector<float> entry(float fraction)
    {
        TZColorTable* table = appearance->getNoteColorTable();
        // The product is cut down to a whole index, so a fraction of 1 would give size(), one past
        // the last entry.
        const int i = int(fraction * table->size());
        return {table->red(i), table->green(i), table->blue(i)};
    }
    static std::vector<float> rgb(const Drawn& d) { return {d.red, d.green, d.blue}; }

    // Declared first and so destroyed last, after the two appearances below have been released.
    ScopedPool pool;
    KTRef<QVAppearance> appearance;
    KTRef<QVAppearance> blue;
};

TEST_F(AppearanceDrawingTest, BlobsGetRingsByTheirHeightAndAnOutline)
{
    std::vector<float> envelope(40, 4.0f);
    RecordingScope scope;
    // 1.5 × 10 × 1 = 15: trunc(√15) + 2 = 5 rings.
    appearance->drawEditorNote(KTMakeSize(40, 20), envelope.data(), 1, false, true, 10, 1, KTInfiniteRect);
    const std::vector<Drawn> fills = scope->of("fill");
    ASSERT_EQ(fills.size(), 5u);
    // Kind 1: offset 0, range 1; each ring smaller and brighter.
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(rgb(fills[j]), entry(j / 5.0f)) << j;
    // The centre line is half the height, 10. Ring j is scaled by 1 - j / 5, so the outermost
    // reaches 14 and the fifth only 10.8.
    EXPECT_FLOAT_EQ(fills[0].points[1].y, 10 + 4);
    EXPECT_FLOAT_EQ(fills[4].points[1].y, 10 + 4 * 0.2f);
    const std::vector<Drawn> strokes = scope->of("stroke");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgb(strokes[0]), entry(0));
    // Columns 0 to 38 on either side: the last column is left to the next picture.
    EXPECT_EQ(strokes[0].points.size(), 1u + 39 + 1 + 39 + 1);
    // Point 0 is the start on the centre line, so column c sits at index c + 1.
    EXPECT_FLOAT_EQ(strokes[0].points[39].x, 38);
}

TEST_F(AppearanceDrawingTest, SelectionKindMutingAndFillChooseTheBlobsShape)
{
    struct Case {
        int kind;
        bool muted, filled;
        size_t fills, strokes, lines;
        float colourOffset;
    };
    // Kind 0 takes its colour offset from this value, so the table reads it instead of fixing a
    // number.
    const float lightness = QVAppearance::getUnselectedNoteLightness();
    // Each row expects either one line or one stroke, never both, which lets the colour check
    // below pick whichever is there. A muted note shrinks to a line for kinds 0 and 1, but kind 2
    // keeps its outline.
    const Case cases[] = {
        {0, true, true, 0, 0, 1, lightness * 0.8f}, // muted and unselected: a flat line
        {0, false, true, 3, 1, 0, lightness * 0.8f}, // trunc(√1.5) + 2 rings
        {2, true, true, 0, 1, 0, 0},                // a selected muted note: its outline only
        {2, false, true, 3, 1, 0, 0},
        {3, false, true, 3, 1, 0, 0.4f},
        {1, false, false, 0, 1, 0, 0},              // not filled: the outline
        {1, true, false, 0, 0, 1, 0},
    };
    std::vector<float> envelope(30, 2.0f);
    for (const Case& c : cases) {
        RecordingScope scope;
        appearance->drawEditorNote(KTMakeSize(30, 10), envelope.data(), c.kind, c.muted, c.filled, 1, 1, KTInfiniteRect);
        EXPECT_EQ(scope->of("fill").size(), c.fills) << c.kind << c.muted << c.filled;
        EXPECT_EQ(scope->of("stroke").size(), c.strokes) << c.kind << c.muted << c.filled;
        const std::vector<Drawn> lines = scope->of("line");
        ASSERT_EQ(lines.size(), c.lines) << c.kind << c.muted << c.filled;
        const Drawn shown = c.lines ? lines[0] : scope->of("stroke")[0];
        EXPECT_EQ(rgb(shown), entry(c.colourOffset)) << c.kind << c.muted << c.filled;
        if (c.lines) {
            EXPECT_FLOAT_EQ(lines[0].y0, 5);
            EXPECT_FLOAT_EQ(lines[0].x1, 29);
        }
    }
}

TEST_F(AppearanceDrawingTest, TheClipWidenedByFivePixelsLimitsTheColumns)
{
    std::vector<float> envelope(100, 3.0f);
    struct Case {
        _KTRect clip;
        bool draws;
        float first, last;
    };
    // A clip from 40 to 50 widens to 35 to 55, and drawing stops two short of that end, at 53; at
    // the right edge the width, 100, sets the limit and gives 98. The check for drawing nothing
    // goes by the clip as passed, since 100 less 5 would still touch the picture.
    const Case cases[] = {
        {KTMakeRect(-20, 0, 10, 10), false, 0, 0}, // ends left of the picture
        {KTMakeRect(100, 0, 10, 10), false, 0, 0}, // starts right of it
        {KTMakeRect(-5, 0, 20, 10), true, 0, 18},
        {KTMakeRect(40, 0, 10, 10), true, 35, 53},
        {KTMakeRect(90, 0, 50, 10), true, 85, 98},
    };
    for (const Case& c : cases) {
        RecordingScope scope;
        appearance->drawEditorNote(KTMakeSize(100, 10), envelope.data(), 2, false, false, 1, 1, c.clip);
        const std::vector<Drawn> strokes = scope->of("stroke");
        ASSERT_EQ(strokes.size(), c.draws ? 1u : 0u) << c.clip.x;
        if (!c.draws)
            continue;
        EXPECT_FLOAT_EQ(strokes[0].points[1].x, c.first) << c.clip.x;
        // The outline runs out along one side and back along the other, so its last column is the
        // largest x and not the final point.
        float last = 0;
        for (const _KTPoint& p : strokes[0].points)
            last = std::max(last, p.x);
        EXPECT_FLOAT_EQ(last, c.last) << c.clip.x;
    }
}

TEST_F(AppearanceDrawingTest, NotesNarrowerThanTwoColumnsReadOnlyTheirOwnEnvelope)
{
    // One entry each: any read beyond it is a fault the sanitiser build reports.
    for (float width : {1.0f, 1.7f}) {
        // Both widths cut down to one column, so each point must lie at x 0.
        std::vector<float> envelope(1, 6.0f);
        RecordingScope scope;
        appearance->drawEditorNote(KTMakeSize(width, 16), envelope.data(), 1, false, true, 10, 1, KTInfiniteRect);
        const std::vector<Drawn> strokes = scope->of("stroke");
        ASSERT_EQ(strokes.size(), 1u);
        for (const _KTPoint& p : strokes[0].points)
            EXPECT_EQ(p.x, 0);
        EXPECT_EQ(scope->of("fill").size(), 5u);
    }
    // The stretched outline of a 3-column envelope over 10 pixels.
    std::vector<float> envelope{1, 2, 3};
    RecordingScope scope;
    // The factor is pixels per envelope column: pixel 8 falls at 8 / (10 / 3) = 2.4 and reads
    // entry 2, the value 3.
    appearance->drawScaledEditorOutlineNote(KTMakeSize(10, 10), envelope.data(), 10 / 3.0f);
    const std::vector<Drawn> strokes = scope->of("stroke");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(rgb(strokes[0]), entry(0));
    // (0, D), columns 0 to 8, (8, D), back.
    ASSERT_EQ(strokes[0].points.size(), 1u + 9 + 1 + 9 + 1);
    EXPECT_FLOAT_EQ(strokes[0].points[1].y, 5 + 1);
    EXPECT_FLOAT_EQ(strokes[0].points[9].y, 5 + 3);
}

TEST_F(AppearanceDrawingTest, NarrowTilesDeepenTheirShade)
{
    // White-key row, highlighted, note editor: b = 0.075, and below 40
    // pixels b^((40 / w)^0.2).
    for (float w : {20.0f, 40.0f}) {
        RecordingScope scope;
        appearance->drawHrmvViewBackgroundTile(KTMakeSize(w, 12), 1, 1, 0);
        // At 20 pixels the exponent is 2^0.2, about 1.149, and b falls to about 0.051; the first
        // column is then about 0.965 instead of 0.948 at 40, where b stays as it is.
        const float b = w < 40 ? float(std::pow(0.075, std::pow(2.0, 0.2))) : 0.075f;
        const std::vector<Drawn> lines = scope->of("line");
        ASSERT_EQ(lines.size(), size_t(w));
        const float f = float(std::pow((0.5f / w) * b + 1 - b, 0.7));
        EXPECT_NEAR(lines[0].green, f, 1e-5) << w;
        EXPECT_EQ(lines[0].red, lines[0].green);
        EXPECT_FLOAT_EQ(lines[0].width, 5);
        EXPECT_FLOAT_EQ(lines[0].x0, 2);
        EXPECT_FLOAT_EQ(lines[0].y1, 12);
        // Beyond the first third the shade stays.
        EXPECT_EQ(rgb(lines[size_t(w) - 1]), rgb(lines[size_t(w * 0.33f) + 1]));
    }
}

TEST_F(AppearanceDrawingTest, TilesAreWarmForTheDefinitionEditorAndBlueOffTheGreyBackground)
{
    struct Case {
        QVAppearance* appearance;
        int keyKind, highlight, editorKind;
        bool warm, bluish;
    };
    // The last row shows that editor kind 3 wins over the blue appearance: the tile is warm, not
    // bluish.
    const Case cases[] = {
        {appearance.get(), 2, 0, 1, true, false},
        {appearance.get(), 2, 1, 0, false, false},
        {blue.get(), 1, 1, 0, false, true},
        {blue.get(), 2, 0, 3, true, false},
    };
    for (const Case& c : cases) {
        RecordingScope scope;
        c.appearance->drawHrmvViewBackgroundTile(KTMakeSize(50, 10), c.keyKind, c.highlight, c.editorKind);
        const Drawn first = scope->of("line").at(0);
        EXPECT_EQ(first.red == 1, c.warm);
        EXPECT_EQ(first.blue == 1 && first.red < 1, c.bluish);
    }
    // The definition editor's assignment rows: symmetric bands only.
    RecordingScope scope;
    appearance->drawHrmvViewBackgroundTile(KTMakeSize(50, 40), 1, 1, 3);
    const std::vector<Drawn> lines = scope->of("line");
    // top 2, e = 38, bottom 39, 19 pairs.
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_FLOAT_EQ(lines[0].y0, 2);
    EXPECT_FLOAT_EQ(lines[1].y0, 39);
    EXPECT_FLOAT_EQ(lines[0].green, 0.6f);
    EXPECT_FLOAT_EQ(lines[0].width, 1);
}

TEST_F(AppearanceDrawingTest, SeparatorBeatDivisionAndPitchCurveLines)
{
    RecordingScope scope;
    appearance->drawEditorViewBeatDivisionLine(10, 0, 10, 50);
    appearance->drawEditorViewSeparatorLine(0, 0, 31, 0, 0);
    appearance->drawEditorViewSeparatorLine(0, 0, 31, 0, 1);
    blue->drawEditorViewSeparatorLine(0, 0, 31, 0, 0);
    KTRef<QVAppearance> custom = KTRef<QVAppearance>::adopt(KTNewObject<QVAppearanceX>());
    custom->drawEditorViewSeparatorLine(0, 0, 31, 0, 0);
    const std::vector<Drawn> lines = scope->of("line");
    // The beat division gives two lines, a grey one and then a white one at x 11, one right of the
    // position passed; the four separators give one each.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(rgb(lines[0]), (std::vector<float>{0.85f, 0.85f, 0.85f}));
    EXPECT_EQ(rgb(lines[1]), (std::vector<float>{1, 1, 1}));
    EXPECT_FLOAT_EQ(lines[1].x0, 11);
    EXPECT_FLOAT_EQ(lines[1].x1, 11);
    // The last argument picks grey for 0 and a reddish line for 1; the blue and custom appearances
    // bring their own colour for 0.
    EXPECT_EQ(rgb(lines[2]), (std::vector<float>{0.9f, 0.9f, 0.9f}));
    EXPECT_EQ(rgb(lines[3]), (std::vector<float>{1, 0.9f, 0.9f}));
    EXPECT_EQ(rgb(lines[4]), (std::vector<float>{0.9f, 0.9f, 1}));
    EXPECT_EQ(rgb(lines[5]), (std::vector<float>{0.76f, 0.8f, 0.9f}));

    KTDrawPath* path = KTDrawPath::createWithPoints(0, 0, 10, 5);
    for (char selected : {0, 1}) {
        RecordingScope curve;
        appearance->drawPitchCurve(path, selected);
        const std::vector<Drawn> strokes = curve->of("strokePath");
        ASSERT_EQ(strokes.size(), 2u);
        // The wide pale stroke must come first, as the narrow one is drawn over its middle.
        EXPECT_FLOAT_EQ(strokes[0].width, 3);
        EXPECT_FLOAT_EQ(strokes[1].width, 1);
        EXPECT_EQ(rgb(strokes[0]), selected ? (std::vector<float>{1, 0.5f, 0.5f}) : entry(0.9f));
        EXPECT_EQ(rgb(strokes[1]), selected ? (std::vector<float>{1, 0, 0}) : entry(0));
    }
}

TEST_F(AppearanceDrawingTest, RulerTilesHaveTwoBandsAndASplitLine)
{
    RecordingScope scope;
    appearance->drawHrmvHorizRulerViewBackgroundTile(KTMakeSize(10, 30), 0, 1, 1);
    std::vector<Drawn> lines = scope->of("line");
    // Ten columns in each band plus the split line make 21, so entries 0 to 9 are the upper band,
    // 10 to 19 the lower and 20 the split.
    ASSERT_EQ(lines.size(), 21u);
    // Type 1: upper (0.4, 0.6), lower (0.75, 0.25); red tint.
    EXPECT_FLOAT_EQ(lines[0].green, 0.05f * 0.4f + 0.6f);
    // The tint holds red at 1 while green carries the shade, 0.05 × 0.4 + 0.6 = 0.62 in column 0.
    EXPECT_FLOAT_EQ(lines[0].red, 1);
    EXPECT_FLOAT_EQ(lines[0].y1, 17);
    EXPECT_FLOAT_EQ(lines[10].green, 0.05f * 0.75f + 0.25f);
    EXPECT_FLOAT_EQ(lines[10].y0, 17);
    EXPECT_FLOAT_EQ(lines[20].y0, 15);
    EXPECT_FLOAT_EQ(lines[20].green, 0.5f);

    // With the flag set and the last argument left out, both bands share one shade, the tint goes
    // and no split line is drawn, so 20 entries remain.
    appearance->setSameColorsFlag(1);
    RecordingScope same;
    appearance->drawHrmvHorizRulerViewBackgroundTile(KTMakeSize(10, 30), 0, 1);
    lines = same->of("line");
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_FLOAT_EQ(lines[10].green, lines[0].green);
    EXPECT_FLOAT_EQ(lines[0].red, lines[0].green);
}

} // namespace
