// The score-note drawer with the shipped glyphs: which glyphs a note becomes
// and where they land (recorded through the drawer's observer), the spelling
// in sharp and flat keys, ledger lines and ties (read back from an image
// surface), the rectangles it reports and what it does with bad input.
#include "Graphics/KTGraphicsTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/Representations/QVScoreNoteImages.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct DrawnNoteImage {
    std::string name;
    float x, y;
    bool operator==(const DrawnNoteImage& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnNoteImage& drawn)
{
    return out << drawn.name << " at (" << drawn.x << ", " << drawn.y << ")";
}

void record(void* context, const char* name, _KTPoint point)
{
    static_cast<std::vector<DrawnNoteImage>*>(context)->push_back({name, point.x, point.y});
}

class ScoreNoteImagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        // A drawer made earlier without the resources would have no glyphs.
        QVScoreNoteImagesCleanUpHandler(nullptr);
        QVScoreNoteImages::setDrawingObserver(&record, &drawn);
    }
    void TearDown() override
    {
        QVScoreNoteImages::setDrawingObserver(nullptr, nullptr);
        QVScoreNoteImagesCleanUpHandler(nullptr);
        KTGraphicsContext::rollbackToFocusIndex(0);
    }
    QVScoreNoteImages* images() { return QVScoreNoteImages::si(); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const DrawnNoteImage& d : drawn)
            out.push_back(d.name);
        return out;
    }
    // One glyph group at size 6 at (100, 100), staff position 0 at y 100.
    std::vector<std::string> group(int pitch, int duration64ths, int key, int* remainder = nullptr)
    {
        drawn.clear();
        int ignored = 0;
        images()->drawNoteImageAt(pitch, duration64ths, false, false, KTMakePoint(100, 100), true, key,
            remainder ? remainder : &ignored, 6, true);
        return names();
    }

    ScopedPool pool;
    RecordingApplicationScope application;
    ImageTarget target{400, 200};
    std::vector<DrawnNoteImage> drawn;
};

TEST_F(ScoreNoteImagesTest, TheGlyphListHoldsTheNamedImagesInOrder)
{
    KTList* list = images()->getNoteImages();
    ASSERT_EQ(list->getCount(), 62);
    auto nameAt = [list](int index) {
        auto* image = KTCast<KTImage>(list->getObjectAtIndex(index));
        return image && image->getResourceName() ? std::string(image->getResourceName()->getCString()) : std::string("-");
    };
    EXPECT_EQ(nameAt(0), "Note6_02");
    EXPECT_EQ(nameAt(1), "Note6_02");
    EXPECT_EQ(nameAt(2), "Note6_03");
    EXPECT_EQ(nameAt(24), "Note6_25");
    EXPECT_EQ(nameAt(25), "Note3_02");
    EXPECT_EQ(nameAt(48), "Note3_25");
    EXPECT_EQ(nameAt(49), "Note3_02a");
    EXPECT_EQ(nameAt(61), "Note3_14a");
    for (int type = 1; type <= 24; ++type) {
        EXPECT_EQ(images()->getGlyphImage(type, 6), list->getObjectAtIndex(type)) << type;
        EXPECT_EQ(images()->getGlyphImage(type, 3), list->getObjectAtIndex(24 + type)) << type;
        EXPECT_EQ(images()->getGlyphImage(type, 2), list->getObjectAtIndex(24 + type)) << type;
    }
    EXPECT_EQ(images()->getGlyphImage(37, 3), list->getObjectAtIndex(61));
    EXPECT_EQ(images()->getGlyphImage(40, 3), nullptr);
}

TEST_F(ScoreNoteImagesTest, TheOffsetTableAnswersPerTypeAndSize)
{
    struct Case {
        int type, size;
        float dx, dy;
    } cases[] = {
        {1, 6, -4, -3}, {12, 3, -2, -1}, {14, 2, -1, -1}, {2, 6, -4, -21}, {5, 3, -2, -11}, {6, 2, -1, -8},
        {7, 6, -4, -31}, {15, 3, -2, -6}, {17, 6, -7, -9}, {19, 2, -4, -3}, {20, 6, -8, -9}, {21, 3, -4, -6},
        {22, 2, -2, -3}, {23, 6, -1, -1}, {24, 6, -10, -39}, {24, 3, -5, -20}, {24, 2, -3, -13},
        {25, 3, -2, -1}, {26, 3, -2, -10}, {29, 3, -2, -11}, {30, 3, -2, -12}, {31, 3, -2, -15}, {37, 3, -2, -1},
        // Outside the table.
        {25, 6, 0, 0}, {31, 2, 0, 0}, {0, 6, 0, 0}, {38, 3, 0, 0}, {-1, 6, 0, 0}, {1, 4, 0, 0}, {24, 12, 0, 0},
    };
    for (const Case& c : cases) {
        const _KTPoint offset = QVScoreNoteImages::getImageOffset(c.type, c.size);
        EXPECT_EQ(offset.x, c.dx) << "type " << c.type << " size " << c.size;
        EXPECT_EQ(offset.y, c.dy) << "type " << c.type << " size " << c.size;
    }
}

TEST_F(ScoreNoteImagesTest, DurationsBecomeAValueWithDotsAndARemainder)
{
    // Pitch 4 (E, position 2): stem up; glyph origin (96, 100 - 6 + dy).
    struct Case {
        int duration64ths;
        std::vector<std::string> glyphs;
        int remainder;
    } cases[] = {
        {16, {"Note6_04"}, 0},
        {20, {"Note6_04"}, 4},                          // a quarter and a 16th
        {26, {"Note6_04", "Note6_24"}, 2},              // a dotted quarter and a 32nd
        {28, {"Note6_04", "Note6_24", "Note6_24"}, 0},  // a double-dotted quarter
        {31, {"Note6_04", "Note6_24", "Note6_24", "Note6_24"}, 1},
        {3, {"Note6_07"}, 1},                           // a 32nd takes no dot
        {7, {"Note6_06", "Note6_24"}, 1},               // a 16th takes one dot at most
        {112, {"Note6_02"}, 0},                         // a whole note with two dots shows none
        {96, {"Note6_02", "Note6_24"}, 0},              // a dotted whole note
        {200, {"Note6_02"}, 74},                       // longer than a whole note
    };
    for (const Case& c : cases) {
        int remainder = -1;
        EXPECT_EQ(group(4, c.duration64ths, 0, &remainder), c.glyphs) << c.duration64ths;
        EXPECT_EQ(remainder, c.remainder) << c.duration64ths;
    }
    // The dots sit 9 and 13 units right of the glyph origin, one unit above the head.
    group(4, 28, 0);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], (DrawnNoteImage{"Note6_04", 96, 94 - 22}));
    EXPECT_EQ(drawn[1], (DrawnNoteImage{"Note6_24", 105, 93}));
    EXPECT_EQ(drawn[2], (DrawnNoteImage{"Note6_24", 109, 93}));
}

TEST_F(ScoreNoteImagesTest, RemaindersFollowAsRestsAtTheirTime)
{
    // 20 64ths: a quarter, then a 16th rest one quarter (40 px) later, at the
    // rest line (position 5) of a tonal staff.
    drawn.clear();
    images()->drawNoteAt(0, 20 * 192, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 300, true, 40, 6, true, true);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_04", 96, 72}, {"Note6_18", 140 - 7, 100 - 15 - 9}}));
    // 26 64ths: a dotted quarter, then a 32nd rest one and a half quarters later.
    drawn.clear();
    images()->drawNoteAt(0, 26 * 192, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 300, true, 40, 6, true, true);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_04", 96, 72}, {"Note6_24", 105, 93}, {"Note6_19", 160 - 11, 75}}));
    // Without remainder rests the quarter stands alone.
    drawn.clear();
    images()->drawNoteAt(0, 20 * 192, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 300, true, 40, 6, true, false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Note6_04"}));
}

TEST_F(ScoreNoteImagesTest, TripletsAreNotatedAtThreeHalvesWithTheirMark)
{
    // A triplet eighth of 1024 quanta is drawn as an eighth (1536) with a "3"
    // at (w + 2u, A - u); its remainder is never filled.
    drawn.clear();
    images()->drawNoteAt(0, 1024, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 300, true, 40, 6, true, true);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"3", 98, 71}, {"Note6_05", 96, 72}}));
    // A start off the grid of three makes a triplet too; without marks none is drawn.
    drawn.clear();
    images()->drawNoteAt(1024, 2048, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 300, true, 40, 6, false, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"Note6_04"}));
}

TEST_F(ScoreNoteImagesTest, ANoteAcrossABarLineIsSplitAndTiedARestIsNot)
{
    // Five quarters starting two quarters before the bar line: a half note,
    // then a dotted half at the bar's x. Pitch 4 sits at y 94.
    const int start = 2 * 3072, bar = 4 * 3072;
    images()->drawNoteAt(start, 5 * 3072, false, 4, 0, KTMakePoint(100, 100), bar, 220, true, 40, 6, true, true);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_03", 96, 73}, {"Note6_03", 216, 73}, {"Note6_24", 225, 93}}));
    // The tie hangs below the heads, half way between them.
    auto inkInColumn = [&](int x, int fromY, int toY) {
        for (int y = fromY; y <= toY; ++y)
            if (target.isPainted(x, y))
                return true;
        return false;
    };
    EXPECT_TRUE(inkInColumn(160, 95, 110));
    EXPECT_FALSE(inkInColumn(160, 60, 94)) << "nothing above the heads' line";

    ImageTarget restTarget{400, 200};
    drawn.clear();
    images()->drawNoteAt(start, 5 * 3072, true, 0, 0, KTMakePoint(100, 100), bar, 220, true, 40, 6, true, true);
    // A half rest (lowered by 4u) and a dotted half rest; no tie.
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_15", 96, 85 + 4 - 3}, {"Note6_15", 216, 86}, {"Note6_24", 225, 88}}));
    for (int y = 60; y < 140; ++y)
        EXPECT_FALSE(restTarget.isPainted(160, y)) << y;
    // A note starting on the bar line is one glyph group.
    drawn.clear();
    images()->drawNoteAt(bar, 5 * 3072, false, 4, 0, KTMakePoint(100, 100), bar, 220, true, 40, 6, true, false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Note6_02"}));
}

TEST_F(ScoreNoteImagesTest, KeysSpellTheAccidentals)
{
    struct Case {
        int key, pitch;
        std::string accidental; // "" none
    } cases[] = {
        // D major
        {2, 1, ""}, {2, 6, ""}, {2, 0, "Note6_23"}, {2, 5, "Note6_23"}, {2, 8, "Note6_21"}, {2, 2, ""},
        // B flat major
        {-2, 11, "Note6_23"}, {-2, 3, ""}, {-2, 8, "Note6_22"}, {-2, 10, ""}, {-2, 4, "Note6_23"},
        // C major spells black keys as sharps; one flat spells them as flats.
        {0, 1, "Note6_21"}, {0, 0, ""}, {-1, 1, "Note6_22"}, {-1, 11, "Note6_23"},
        // Octaves below pitch 0 keep the pitch class.
        {2, -11, ""}, {2, -12, "Note6_23"},
        // More than seven signs read as seven.
        {9, 0, "Note6_23"}, {9, 6, ""}, {-9, 5, "Note6_23"}, {-12, 3, ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> glyphs = group(c.pitch, 16, c.key);
        ASSERT_FALSE(glyphs.empty());
        const std::string accidental = glyphs.size() > 1 ? glyphs[1] : "";
        EXPECT_EQ(accidental, c.accidental) << "key " << c.key << " pitch " << c.pitch;
    }
    // The sign stands left of the head at the head's height: G sharp (position
    // 4, y 88) at (96 - 8, 88 - 9).
    group(8, 16, 2);
    EXPECT_EQ(drawn[1], (DrawnNoteImage{"Note6_21", 88, 79}));
}

TEST_F(ScoreNoteImagesTest, StaffPositionsChooseStemsLedgerLinesAndSpaceGlyphs)
{
    struct Case {
        int pitch, size, duration;
        DrawnNoteImage glyph;
    } cases[] = {
        {-1, 6, 16, {"Note6_04", 96, 103 - 22}},   // B below: position -1, stem up
        {11, 6, 16, {"Note6_10", 96, 82 - 3}},     // B on the middle line: stem down
        {9, 6, 16, {"Note6_04", 96, 85 - 22}},     // A: position 5, stem up
        {21, 6, 8, {"Note6_11", 96, 64 - 3}},      // A above: position 12
        {4, 3, 16, {"Note3_04", 98, 97 - 11}},     // E on a line at size 3
        {5, 3, 16, {"Note3_04a", 98, 95.5f - 11}}, // F in a space
        {5, 3, 64, {"Note3_02a", 98, 95.5f - 1}},
        {5, 2, 16, {"Note3_04", 99, 97 - 7}},      // size 2 has no space glyphs
    };
    for (const Case& c : cases) {
        drawn.clear();
        int remainder = 0;
        images()->drawNoteImageAt(c.pitch, c.duration, false, false, KTMakePoint(100, 100), true, 0, &remainder, c.size, true);
        ASSERT_FALSE(drawn.empty()) << c.pitch;
        EXPECT_EQ(drawn[0], c.glyph) << "pitch " << c.pitch << " size " << c.size;
    }
    // Without tonal meaning every note sits on the middle line, stem down.
    drawn.clear();
    int remainder = 0;
    const _KTPoint head = images()->drawNoteImageAt(-30, 16, false, false, KTMakePoint(100, 100), false, 3, &remainder, 6, true);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_10", 96, 97}}));
    EXPECT_EQ(head.y, 100);
}

TEST_F(ScoreNoteImagesTest, LedgerLinesLieOnTheStaffGrid)
{
    // Whole notes without their head image, so that only the lines show, at
    // x 100; staff position 0 at y 100, lines 6 px apart.
    images()->getNoteImages()->setObjectAtIndex(KTNull::null(), 1);
    auto ledgerRows = [](ImageTarget& surface) {
        std::vector<int> rows;
        for (int y = 40; y < 130; ++y)
            if (surface.isPainted(97, y) && surface.isPainted(104, y))
                rows.push_back(y);
        return rows;
    };
    struct Case {
        int pitch;
        std::vector<int> rows;
    } cases[] = {
        {-1, {100}},          // position -1: one line below, at y0
        {0, {100}},           // position 0: on it
        {-3, {100, 106}},     // position -2 (A): two
        {21, {64}},           // position 12: one line above, at y0 - 6s
        {24, {64, 58}},       // position 14: two
        {4, {}},              // inside the staff
    };
    for (const Case& c : cases) {
        ImageTarget surface{200, 200};
        int remainder = 0;
        images()->drawNoteImageAt(c.pitch, 64, false, false, KTMakePoint(100, 100), true, 0, &remainder, 6, false);
        std::vector<int> expected = c.rows;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ledgerRows(surface), expected) << "pitch " << c.pitch;
    }
}

TEST_F(ScoreNoteImagesTest, KeySignaturesAndTheClefSitOnTheirPositions)
{
    // Staff position 0 at y 100 (h = 3); the first sign at x + 1.
    images()->drawKeySignatureAt(7, KTMakePoint(50, 100), 6);
    std::vector<DrawnNoteImage> sharps;
    const int sharpPositions[] = {10, 7, 11, 8, 5, 10, 7};
    for (int i = 0; i < 7; ++i)
        sharps.push_back({"Note6_21", 51.0f + 4 * i, 100.0f - 3 * sharpPositions[i] - 9});
    EXPECT_EQ(drawn, sharps);

    drawn.clear();
    images()->drawKeySignatureAt(-7, KTMakePoint(50, 100), 6);
    const int flatPositions[] = {6, 9, 5, 8, 4, 6, 9};
    ASSERT_EQ(drawn.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(drawn[i], (DrawnNoteImage{"Note6_22", 51.0f + 4 * i, 100.0f - 3 * flatPositions[i] - 12})) << i;

    // Spacing by count: 7, 6, 5, 4 units.
    struct Spacing {
        int key;
        float step;
    } spacings[] = {{1, 7}, {2, 7}, {-3, 6}, {4, 5}, {-5, 4}, {6, 4}};
    for (const Spacing& s : spacings) {
        drawn.clear();
        images()->drawKeySignatureAt(s.key, KTMakePoint(50, 100), 6);
        ASSERT_EQ(int(drawn.size()), std::abs(s.key));
        if (drawn.size() > 1) {
            EXPECT_EQ(drawn[1].x - drawn[0].x, s.step) << s.key;
        }
    }
    // A damaged key of 9 sharps draws seven; 0 draws nothing.
    drawn.clear();
    images()->drawKeySignatureAt(9, KTMakePoint(50, 100), 6);
    EXPECT_EQ(drawn, sharps);
    drawn.clear();
    images()->drawKeySignatureAt(0, KTMakePoint(50, 100), 6);
    EXPECT_TRUE(drawn.empty());
    // Size 3 halves the units.
    images()->drawKeySignatureAt(-2, KTMakePoint(50, 100), 3);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note3_22", 51, 100 - 9 - 6}, {"Note3_22", 54.5f, 100 - 13.5f - 6}}));

    drawn.clear();
    images()->drawClefAt(KTMakePoint(20, 100), 6);
    images()->drawClefAt(KTMakePoint(20, 100), 2);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_25", 10, 61}, {"Note3_25", 17, 87}}));
}

TEST_F(ScoreNoteImagesTest, RectanglesCoverTheGlyphGroup)
{
    int remainder = -1;
    // A plain quarter E: the glyph box (w, A, 16u, 30u).
    expectRect(images()->calcRectForNoteImageAt(4, 16, false, false, KTMakePoint(100, 100), true, 0, &remainder, 6, true),
        96, 72, 16, 30);
    EXPECT_EQ(remainder, 0);
    // G sharp in C, dotted twice, as a triplet with its mark: the sign's
    // (w - 7u, v - 9u, 7u, 20u), the mark's (w, A - 9u, 16u, 9u) and the dots'.
    expectRect(images()->calcRectForNoteImageAt(8, 28, true, false, KTMakePoint(100, 100), true, 0, &remainder, 6, true),
        89, 88 - 22 - 9, 96 + 13 + 10 - 89, 88 + 11 - 57);
    // Size 3 halves the box.
    expectRect(images()->calcRectForNoteImageAt(4, 16, false, false, KTMakePoint(100, 100), true, 0, &remainder, 3, false),
        98, 97 - 11, 8, 15);

    // A whole score note: both halves of a split note, without the tie.
    expectRect(images()->getRectForNote(2 * 3072, 5 * 3072, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 220, true, 40,
                   6, true, true),
        96, 73, 225 + 10 - 96, 30);
    // A quarter and its 16th remainder rest.
    const _KTRect withRest
        = images()->getRectForNote(0, 20 * 192, false, 4, 0, KTMakePoint(100, 100), 4 * 3072, 300, true, 40, 6, true, true);
    EXPECT_EQ(withRest.x, 96);
    EXPECT_EQ(withRest.x + withRest.width, 133 + 16);
}

TEST_F(ScoreNoteImagesTest, BadInputDrawsNothingOrLeavesOutOnlyWhatIsMissing)
{
    // No duration: nothing drawn, a 1 x 1 rectangle at the point.
    for (int duration : {0, -3072}) {
        ImageTarget surface{200, 200};
        drawn.clear();
        images()->drawNoteAt(0, duration, false, 4, 0, KTMakePoint(100, 100), 3072, 120, true, 40, 6, true, true);
        EXPECT_TRUE(drawn.empty());
        for (int y = 0; y < 200; y += 2)
            for (int x = 0; x < 200; x += 2)
                ASSERT_FALSE(surface.isPainted(x, y)) << x << "," << y;
        expectRect(images()->getRectForNote(0, duration, false, 4, 0, KTMakePoint(100, 100), 3072, 120, true, 40, 6, true,
                       true),
            100, 100, 1, 1);
    }
    // A missing head image leaves the sign and the dot drawn.
    images()->getNoteImages()->setObjectAtIndex(KTNull::null(), 3);
    drawn.clear();
    int remainder = 0;
    images()->drawNoteImageAt(8, 24, false, false, KTMakePoint(100, 100), true, 0, &remainder, 6, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"Note6_21", "Note6_24"}));
    // Glyph sizes outside the table fall back to the large glyphs without offsets.
    drawn.clear();
    images()->drawNoteImageAt(4, 64, false, false, KTMakePoint(100, 100), true, 0, &remainder, 5, true);
    EXPECT_EQ(drawn, (std::vector<DrawnNoteImage>{{"Note6_02", 100, 100 - 2 * 2.5f}}));
}

TEST_F(ScoreNoteImagesTest, TheSharedDrawerIsRebuiltAfterTheCleanUp)
{
    QVScoreNoteImages* first = QVScoreNoteImages::si();
    EXPECT_EQ(QVScoreNoteImages::si(), first);
    QVScoreNoteImagesCleanUpHandler(nullptr);
    QVScoreNoteImages* second = QVScoreNoteImages::si();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getNoteImages()->getCount(), 62);
}

} // namespace
