// The paragraph layout: line breaking and stacking, runs of character formats
// through edits, and the geometry of the laid-out lines.
#include "KTTextTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Text is broken into lines, carries runs of character formats, and answers questions about
// positions on screen. The tests build a layout from a string, a font and often a narrow width,
// then compare line ranges, rectangles and run starts with each other, so few results depend on
// exact glyph widths. Two facts return throughout: the lines cover the characters without gaps,
// and two points of spacing lie between one line and the next. Edits are checked by their runs and
// text, and finally against a layout built afresh from the same text. The pool holds the
// autoreleased objects for the length of a test.
class KTParagraphLayoutTest : public testing::Test {
protected:
    ScopedPool pool;
};

// The cast is unchecked and the line still belongs to the layout, so the pointer should not be
// kept across an edit.
KTLayoutLine* lineOf(KTParagraphLayout* layout, int index)
{
    return static_cast<KTLayoutLine*>(layout->getLines()->getObjectAtIndex(index));
}

// Copies the rectangles out, so they stay valid when the storage is refilled. The storage must
// hold _KTRect elements, as the cast does not check them.
std::vector<_KTRect> rectsOf(KTStorage* storage)
{
    std::vector<_KTRect> rects;
    for (int i = 0; i < storage->getCount(); ++i)
        rects.push_back(*static_cast<_KTRect*>(storage->getElementAtIndex(i)));
    return rects;
}

TEST_F(KTParagraphLayoutTest, AnEmptyTextHasNoLines)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR(""), dejaVuSans(12));
    EXPECT_EQ(layout->getLineCount(), 0);
    expectRectEquals(layout->getEnclosingRect(), KTZeroRect);
    // With no lines there is no index to give, not even for character 0; -1 stands for none.
    EXPECT_EQ(layout->getLineIndexAtCharacterIndex(0), -1);
}

TEST_F(KTParagraphLayoutTest, LinesStackWithTheLineSpacingBetweenThem)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("one two three four five six seven eight nine ten"), dejaVuSans(12), 60);
    const int count = layout->getLineCount();
    // Enough lines for the loop to compare neighbours, and to have several full lines in front of
    // the last one.
    ASSERT_GE(count, 4);
    int next = 0;
    for (int i = 0; i < count; ++i) {
        KTLayoutLine* line = lineOf(layout.get(), i);
        // The start of a line must be the end of the one before, so a character that is skipped or
        // placed twice fails here.
        EXPECT_EQ(line->getCharacterRange().location, next) << i;
        next = line->getCharacterRange().location + line->getCharacterRange().length;
        // The line's own rectangle leaves the spacing out; it shows up in the distance to the next
        // line.
        EXPECT_EQ(line->getRect().height, line->getAscender() + line->getDescender());
        if (i > 0) {
            const _KTRect above = lineOf(layout.get(), i - 1)->getRect();
            // With a line of height 14 at y 0, the next would start at 14 + 2 = 16.
            EXPECT_EQ(line->getRect().y, above.y + above.height + 2.0f) << i;
        }
        if (i + 1 < count) {
            // A line in front of the last one is as wide as the container, not as wide as its
            // words.
            EXPECT_EQ(line->getRect().width, 60.0f) << i;
        }
    }
    // Every character is on a line; the last line is as wide as its glyphs.
    EXPECT_EQ(next, layout->getSubstringRange().length);
    EXPECT_LE(lineOf(layout.get(), count - 1)->getRect().width, 60.0f);
    EXPECT_GT(lineOf(layout.get(), count - 1)->getRect().width, 0.0f);
    // The layout's lines are its container's too.
    EXPECT_EQ(layout->getContainer()->getLines()->getCount(), count);
}

// "DejaVu Math TeX Gyre" lacks "Ĉ", which the taller DejaVu Sans draws in
// its place: a line with such letters has the font's own ascent and descent
// as every other line of the font, so that its baseline is where theirs is.
TEST_F(KTParagraphLayoutTest, ALineWhoseLettersNeedAFallbackFaceHasItsFontsHeight)
{
    // The test needs this particular family to be installed, because its missing letter is what
    // brings in the second face.
    KTFont* math = KTFont::getFontWithNameAndStyleOfHeight(KTSTR("DejaVu Math TeX Gyre"), 0, 11);
    ASSERT_NE(math, nullptr) << "scripts/install-deps installs fonts-dejavu-extra";
    KTRef<KTParagraphLayout> layout = makeParagraph(utf8("HH \xC4\x88\xC4\x88 HH \xC4\x88H HH"), math, 25);
    const int count = layout->getLineCount();
    // The narrow width spreads the text, so lines with the missing letter and lines without it can
    // be compared.
    ASSERT_GE(count, 3);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        KTLayoutLine* line = lineOf(layout.get(), i);
        // Compared with the font and not with the glyphs drawn: a taller fallback face must not
        // push the baseline down.
        EXPECT_EQ(line->getAscender(), math->getAscender());
        EXPECT_EQ(line->getRect().height, lineOf(layout.get(), 0)->getRect().height);
        if (i > 0)
            EXPECT_EQ(line->getRect().y, lineOf(layout.get(), i - 1)->getRect().y + line->getRect().height + 2.0f);
    }
}

TEST_F(KTParagraphLayoutTest, AWordWiderThanTheLineBreaksInside)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("Supercalifragilistic"), dejaVuSans(12), 30);
    EXPECT_GT(layout->getLineCount(), 2);
    // Even a line too narrow for one character takes one: nothing is dropped.
    KTRef<KTParagraphLayout> narrow = makeParagraph(KTSTR("WWW"), dejaVuSans(12), 1);
    // A width of 1 holds no letter at all, so the rule of at least one character on a line is what
    // lets the breaking end: three letters, three lines.
    EXPECT_EQ(narrow->getLineCount(), 3);
}

TEST_F(KTParagraphLayoutTest, LinesAreAtMostTenThousandPointsWide)
{
    std::string text;
    for (int i = 0; i < 1600; ++i)
        text += "word ";
    // No width is passed, so the breaks in this text of 8000 characters come from the upper limit
    // alone.
    KTRef<KTParagraphLayout> layout = makeParagraph(KTString::createWithCString(text.c_str()), dejaVuSans(12));
    ASSERT_GE(layout->getLineCount(), 2);
    const KTRange first = layout->getCharacterRangeOfLineAtIndex(0);
    // The glyphs themselves are measured, since the line's rectangle may report the container's
    // width instead.
    const _KTRect glyphs = KTCallATSUIGetGlyphBounds(layout.get(), 0, 0, first.location, first.length, 1);
    EXPECT_LE(glyphs.width, 10000.0f);
    // The lower bound shows that the line was filled up to the limit and not broken early.
    EXPECT_GT(glyphs.width, 9000.0f);
    // Fixed numbers carry 16 bits of fraction: 10000 x 65536 = 655360000 and -1.5 x 65536 =
    // -98304. A value too large for 32 bits ends at the largest integer and does not wrap round.
    EXPECT_EQ(KTFixedFromFloat(3.4028235e38), INT32_MAX);
    EXPECT_EQ(KTFixedFromFloat(10000.0), 655360000);
    EXPECT_EQ(KTFixedFromFloat(-1.5), -98304);
}

TEST_F(KTParagraphLayoutTest, AlignmentPlacesTheGlyphs)
{
    KTFont* font = dejaVuSans(12);
    const float width = font->getSizeOfString(KTSTR("Zephra")).width;
    struct Case {
        int alignment;
        float x;
    };
    // In a width of 300, alignment 0 starts at the left, 1 ends at the right edge and 2 leaves
    // half the free space on both sides. The unknown value 7 is treated like 0.
    const Case cases[] = {{0, 0}, {1, 300 - width}, {2, (300 - width) / 2}, {7, 0}};
    for (const Case& c : cases) {
        KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
        layout->initWithStringFontAndAlignment(KTSTR("Zephra"), font, c.alignment);
        layout->getContainer()->setWidth(300);
        // The container got its width after the text was set, so the layout is told to work its
        // lines out again before it is measured.
        layout->invalidateLayoutInCharacterRange(layout->getEntireCharacterRange());
        // One point of tolerance leaves room for positions rounded to whole points.
        EXPECT_NEAR(layout->getDrawingRectForCharacterAtIndex(0).x, c.x, 1.0) << c.alignment;
    }
}

//==============================================================================
// Runs

struct RunFormats {
    KTRef<KTCharacterFormat> a;
    KTRef<KTCharacterFormat> b;
    // Both formats use the same font and differ in colour alone, so changing between them splits
    // runs without moving a glyph.
    RunFormats()
        : a(KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>())),
          b(KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>()))
    {
        a->initWithFont(dejaVuSans(12));
        b->initWithFont(dejaVuSans(12));
        b->setTextColor(KTColor::createWithRGBValues(1, 0, 0));
    }
};

std::vector<std::pair<int, KTCharacterFormat*>> runsOf(KTParagraphLayout* layout)
{
    // The formats are recorded as plain pointers: two runs count as equal when they share the same
    // object, not when their attributes match.
    std::vector<std::pair<int, KTCharacterFormat*>> runs;
    for (int r = 0; r < layout->getCharacterFormatRunCount(); ++r) {
        KTRange range = layout->getCharacterFormatRunRangeAtIndex(r);
        // Required by the call but not used here; the start comes from the run list itself.
        KTRange found;
        runs.emplace_back(range.location, layout->getCharacterFormatAtIndex(range.location, &found));
    }
    return runs;
}

KTRef<KTParagraphLayout> threeRuns(const RunFormats& f)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("0123456789"), dejaVuSans(12));
    // Covers the whole text first, so the format that came with the paragraph is gone and the
    // known pair is all that remains.
    layout->setCharacterFormatInRange(f.a.get(), KTMakeRange(0, 10));
    // Covers the characters 2, 3 and 4, which splits the text into runs starting at 0, 2 and 5.
    layout->setCharacterFormatInRange(f.b.get(), KTMakeRange(2, 3));
    return layout;
}

TEST_F(KTParagraphLayoutTest, FormatsSplitAndMergeRuns)
{
    RunFormats f;
    KTRef<KTParagraphLayout> layout = threeRuns(f);
    using Runs = std::vector<std::pair<int, KTCharacterFormat*>>;
    EXPECT_EQ(runsOf(layout.get()), (Runs{{0, f.a.get()}, {2, f.b.get()}, {5, f.a.get()}}));
    KTRange range;
    // Asked in the middle of a run, the layout reports the whole run, 2 to 4, and not just the
    // part from index 3 on.
    EXPECT_EQ(layout->getCharacterFormatAtIndex(3, &range), f.b.get());
    EXPECT_EQ(range.location, 2);
    EXPECT_EQ(range.length, 3);
    // Undoing the middle format must leave one run from 0 and not three neighbours that share a
    // format.
    layout->setCharacterFormatInRange(f.a.get(), KTMakeRange(2, 3));
    EXPECT_EQ(runsOf(layout.get()), (Runs{{0, f.a.get()}}));
    // An empty range changes nothing; it must not leave a run of length 0 at index 4.
    layout->setCharacterFormatInRange(f.b.get(), KTMakeRange(4, 0));
    EXPECT_EQ(runsOf(layout.get()), (Runs{{0, f.a.get()}}));
}

TEST_F(KTParagraphLayoutTest, EditsMoveTheRunsAfterTheEdit)
{
    RunFormats f;
    using Runs = std::vector<std::pair<int, KTCharacterFormat*>>;
    struct Case {
        int location, length;
        const char* inserted;
        Runs expected;
        const char* text;
    };
    // Inserted text takes the format in force at the edit. In the second case 3 to 6 are deleted:
    // "012" and "789" remain, and the run that began at 5 now begins at 3. In the fourth, 1 to 6
    // go and take the middle run along, so the "x" joins its neighbours. The last removes the end
    // of a run and moves no start.
    const Case cases[] = {
        // The run at 2 holds index 3 and stays; the run at 5 moves by 4.
        {3, 0, "abcd", {{0, f.a.get()}, {2, f.b.get()}, {9, f.a.get()}}, "012abcd3456789"},
        // Across the boundary: the run that began inside the deletion begins at the edit.
        {3, 4, "", {{0, f.a.get()}, {2, f.b.get()}, {3, f.a.get()}}, "012789"},
        // The whole middle run goes; its neighbours are one run again.
        {2, 3, "", {{0, f.a.get()}}, "0156789"},
        {1, 6, "x", {{0, f.a.get()}}, "0x789"},
        {8, 2, "", {{0, f.a.get()}, {2, f.b.get()}, {5, f.a.get()}}, "01234567"},
    };
    for (const Case& c : cases) {
        // A new layout for each case, because the edit changes the text and the runs in place.
        KTRef<KTParagraphLayout> layout = threeRuns(f);
        layout->replaceStringInRangeWithString(KTMakeRange(c.location, c.length), KTString::createWithCString(c.inserted));
        EXPECT_EQ(runsOf(layout.get()), c.expected) << c.text;
        EXPECT_TRUE(layout->getStringValue()->isEqualToCString(c.text)) << c.text;
        EXPECT_EQ(layout->getSubstringRange().length, int(std::strlen(c.text)));
        // The line lengths must add up to the new text's length, so the lines were worked out
        // again and none still has its range from before the edit.
        int next = 0;
        for (int i = 0; i < layout->getLineCount(); ++i)
            next += layout->getCharacterRangeOfLineAtIndex(i).length;
        EXPECT_EQ(next, int(std::strlen(c.text))) << c.text;
    }
}

TEST_F(KTParagraphLayoutTest, OnlyAnEditableLayoutTakesEdits)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("abc"), dejaVuSans(12));
    layout->setEditable(false);
    // The refusal is raised before the text is touched, as the unchanged "abc" below confirms.
    EXPECT_TRUE(endsWith(raisedReason([&] { layout->replaceStringInRangeWithString(KTMakeRange(0, 1), KTSTR("x")); }), ": _isEditable."));
    EXPECT_TRUE(layout->getStringValue()->isEqualToCString("abc"));
}

TEST_F(KTParagraphLayoutTest, ALayoutNeedsExactlyOneContainer)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("abc"), dejaVuSans(12));
    KTRef<KTLayoutContainer> second = KTRef<KTLayoutContainer>::adopt(KTNewObject<KTLayoutContainer>());
    // Adding a second container is accepted in itself; the failure comes when the layout is asked
    // for its lines.
    layout->insertContainerAtIndex(second.get(), 1);
    EXPECT_TRUE(endsWith(raisedReason([&] { layout->getLineCount(); }), ": this != 0."));
}

//==============================================================================
// Geometry

TEST_F(KTParagraphLayoutTest, TheInsertionPoint)
{
    KTRef<KTParagraphLayout> empty = makeParagraph(KTSTR(""), dejaVuSans(12));
    // With no line to measure, the height comes from the font: 12 points and the 2 of spacing make
    // 14, so a caret is visible in an empty text.
    expectRectEquals(empty->getCursorRectForCharacterAtIndex(0), KTMakeRect(0, 0, 1, 14));

    KTRef<KTParagraphLayout> abc = makeParagraph(KTSTR("abc"), dejaVuSans(12));
    const _KTRect c = abc->getSelectionRectForCharacterAtIndex(2);
    const _KTRect end = abc->getCursorRectForCharacterAtIndex(3);
    // Index 3 is the text's length, a valid place for the insertion point: it stands at the right
    // edge of the last letter.
    EXPECT_EQ(end.x, c.x + c.width);
    EXPECT_EQ(end.width, 1.0f);
    EXPECT_EQ(end.y, 0.0f);
    const _KTRect first = abc->getCursorRectForCharacterAtIndex(0);
    EXPECT_EQ(first.x, 0.0f);
    // The caret also covers the spacing below its line.
    EXPECT_EQ(first.height, lineOf(abc.get(), 0)->getRect().height + 2.0f);

    KTRef<KTParagraphLayout> broken = makeParagraph(KTSTR("abc\n"), dejaVuSans(12));
    // The break is character 3 and index 4 is the end of the text, so the caret goes to the start
    // of a second row although no characters stand there.
    const _KTRect after = broken->getCursorRectForCharacterAtIndex(4);
    EXPECT_EQ(after.x, 0.0f);
    EXPECT_EQ(after.y, lineOf(broken.get(), 0)->getRect().height + 2.0f);
    // Before the break the insertion point stands after the "c".
    EXPECT_EQ(broken->getCursorRectForCharacterAtIndex(3).x, c.x + c.width);

    // The limits differ by one: a drawing rectangle needs a real character, so 3 is refused for
    // "abc", whereas the insertion point may be at 3 and is refused from 4 on.
    EXPECT_TRUE(endsWith(raisedReason([&] { abc->getDrawingRectForCharacterAtIndex(3); }), ": index < _substringRange.length."));
    EXPECT_TRUE(endsWith(raisedReason([&] { abc->getCursorRectForCharacterAtIndex(4); }), ": index <= _substringRange.length."));
    EXPECT_TRUE(endsWith(raisedReason([&] { abc->getCursorRectForCharacterAtIndex(-1); }), ": index >= 0."));
}

TEST_F(KTParagraphLayoutTest, SelectionRectangles)
{
    // The width of 45 is chosen so that one word goes on a line; the expected rectangles below
    // depend on that.
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("aaaa bbbb cccc"), dejaVuSans(12), 45);
    ASSERT_EQ(layout->getLineCount(), 3);
    // From the third character of the first word to the second of the last: two partial lines with
    // a full one between them.
    const std::vector<_KTRect> three = rectsOf(layout->getSelectionRectsForCharacterRange(KTMakeRange(2, 10), nullptr));
    ASSERT_EQ(three.size(), 3u);
    const _KTRect second = lineOf(layout.get(), 1)->getRect();
    // A selected line includes the 2 points of spacing below it, so the highlight has no stripes
    // between lines.
    expectRectEquals(three[1], KTMakeRect(second.x, second.y, second.width, second.height + 2));
    EXPECT_EQ(three[0].x, layout->getSelectionRectForCharacterAtIndex(2).x);
    // A selection that goes on to the next line reaches the container's right edge, not just the
    // last letter.
    EXPECT_EQ(three[0].x + three[0].width, 45.0f);
    EXPECT_EQ(three[2].x, 0.0f);
    const _KTRect last = layout->getSelectionRectForCharacterAtIndex(11);
    // Character 11 is the last one selected, so the rectangle on the final line ends at its right
    // edge.
    EXPECT_EQ(three[2].width, last.x + last.width);
    EXPECT_LT(three[0].y, three[1].y);
    EXPECT_LT(three[1].y, three[2].y);

    KTRef<KTStorage> storage = KTRef<KTStorage>::retain(layout->getSelectionRectsForCharacterRange(KTMakeRange(0, 2), nullptr));
    // A storage passed in is reused and returned. It already holds one rectangle, and the size of
    // 1 below shows that it is emptied first and not added to.
    EXPECT_EQ(layout->getSelectionRectsForCharacterRange(KTMakeRange(5, 3), storage.get()), storage.get());
    const std::vector<_KTRect> one = rectsOf(storage.get());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].y, second.y);
    // An empty range still gives one rectangle, a caret one point wide, so callers can draw both
    // cases the same way.
    const std::vector<_KTRect> caret = rectsOf(layout->getSelectionRectsForCharacterRange(KTMakeRange(5, 0), nullptr));
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].width, 1.0f);
    EXPECT_EQ(layout->getEnclosingSelectionRectForCharacterRange(KTMakeRange(2, 10)).y, 0.0f);
}

TEST_F(KTParagraphLayoutTest, HitTesting)
{
    KTRef<KTParagraphLayout> layout = makeParagraph(KTSTR("aaaa bbbb cccc"), dejaVuSans(12), 45);
    ASSERT_EQ(layout->getLineCount(), 3);
    const _KTRect last = lineOf(layout.get(), 2)->getRect();
    const float inside = last.x + 2;
    // The spacing belongs to the line above it: one point below the rectangle still hits, while
    // two points below is already outside.
    EXPECT_EQ(layout->getLineIndexForMouseLocation(KTMakePoint(inside, last.y + last.height + 1)), 2);
    EXPECT_EQ(layout->getLineIndexForMouseLocation(KTMakePoint(inside, last.y + last.height + 2)), -1);
    // The last line is just as wide as its letters, so a point to the right of them hits no line.
    EXPECT_EQ(layout->getLineIndexForMouseLocation(KTMakePoint(last.x + last.width + 1, last.y + 1)), -1);
    // Far below the text there is no insertion point either; this call does not move the point to
    // the nearest line.
    EXPECT_EQ(layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(inside, last.y + last.height + 40)), -1);

    // Each half of a glyph puts the insertion point at its nearer edge.
    const _KTRect b = layout->getDrawingRectForCharacterAtIndex(6);
    const float middle = b.y + b.height / 2;
    // One point inside the left edge gives the index in front of the letter, and one point inside
    // the right edge gives the index behind it.
    EXPECT_EQ(layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(b.x + 1, middle)), 6);
    EXPECT_EQ(layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(b.x + b.width - 1, middle)), 7);

    // A drag far outside is clamped into the text first.
    const KTRange drag = layout->getSelectionCharacterRangeForMouseLocations(KTMakePoint(b.x + 1, middle), KTMakePoint(b.x + 1, 10000));
    EXPECT_EQ(drag.location, 6);
    EXPECT_GT(drag.length, 0);
    // The same two points in the opposite order: a drag that begins outside the text selects
    // nothing, and -1 reports it. The clamping above applies to the end of the drag.
    const KTRange none = layout->getSelectionCharacterRangeForMouseLocations(KTMakePoint(b.x + 1, 10000), KTMakePoint(b.x + 1, middle));
    EXPECT_EQ(none.location, -1);
    // A click without movement gives an empty range at the insertion point, which differs from the
    // -1 for a miss.
    const KTRange empty = layout->getSelectionCharacterRangeForMouseLocations(KTMakePoint(b.x + 1, middle), KTMakePoint(b.x + 1, middle));
    EXPECT_EQ(empty.location, 6);
    EXPECT_EQ(empty.length, 0);
}

TEST_F(KTParagraphLayoutTest, SurrogatePairsAndAccentsKeepTheirIndices)
{
    // "é", a character outside the basic plane (two units), then "b".
    const unsigned short units[] = {0x00E9, 0xD83D, 0xDE00, 'b'};
    KTRef<KTParagraphLayout> layout = makeParagraph(KTString::createWithCharacters(units, 4), dejaVuSans(12));
    ASSERT_EQ(layout->getLineCount(), 1);
    // Indices count UTF-16 units: one for the accented letter, two for the surrogate pair and one
    // for "b". In UTF-8 the same text takes 2 + 4 + 1 = 7 bytes, so a byte index slipping through
    // would show here.
    EXPECT_EQ(layout->getCharacterRangeOfLineAtIndex(0).length, 4);
    const _KTRect b = layout->getDrawingRectForCharacterAtIndex(3);
    const _KTRect e = layout->getDrawingRectForCharacterAtIndex(0);
    // There is a gap between the two letters, so the character in the middle did get a width of
    // its own.
    EXPECT_GT(b.x, e.x + e.width);
    // Right of the middle of "b", so the answer is the index behind it, again in units: 4.
    EXPECT_EQ(layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(b.x + b.width - 1, b.y + 2)), 4);
}

TEST_F(KTParagraphLayoutTest, ASubstringIsLaidOutAlone)
{
    KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    layout->init();
    // The first five characters, "skip|", are left out, and the six that follow are the text of
    // this layout.
    layout->setSubstring(KTSTR("skip|Zephra|skip"), KTMakeRange(5, 6));
    EXPECT_EQ(layout->getEntireCharacterRange().length, 6);
    EXPECT_EQ(layout->getLineCount(), 1);
    // Indices are relative to the substring: its first letter is 0 here, although it is character
    // 5 of the full string.
    EXPECT_EQ(layout->getCharacterRangeOfLineAtIndex(0).location, 0);
    EXPECT_EQ(layout->getCharacterRangeOfLineAtIndex(0).length, 6);
    // No font was given, so the layout uses the small system font. Equal widths also mean that
    // nothing of the text outside the range was measured.
    const float width = KTFont::getSmallSystemFont()->getSizeOfString(KTSTR("Zephra")).width;
    EXPECT_EQ(layout->getEnclosingRect().width, width);
}

TEST_F(KTParagraphLayoutTest, ANewParagraphFormatReachesTextOfTheOldDefaultFormat)
{
    RunFormats f;
    KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    layout->init();
    layout->setStringValue(KTSTR("0123456789"));
    // The second half gets a format of its own, while the first half stays with the layout's
    // default.
    layout->setCharacterFormatInRange(f.b.get(), KTMakeRange(5, 5));
    KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
    format->setDefaultCharacterFormat(f.a.get());
    layout->setParagraphFormat(format.get());
    using Runs = std::vector<std::pair<int, KTCharacterFormat*>>;
    // Just the half that had the old default changes over; a format set explicitly must survive a
    // new paragraph format.
    EXPECT_EQ(runsOf(layout.get()), (Runs{{0, f.a.get()}, {5, f.b.get()}}));
    EXPECT_EQ(layout->getEnclosingRect().height, dejaVuSans(12)->getSizeOfString(KTSTR("0")).height);
    // Makes sure the height check above can tell the two fonts apart: with equal heights it would
    // pass even if no new layout had been made.
    EXPECT_NE(layout->getEnclosingRect().height, KTFont::getSmallSystemFont()->getSizeOfString(KTSTR("0")).height);
}

// Typing lays out again only the paragraphs an edit touched; whatever it
// kept, the lines are those of a layout made afresh from the edited text.
TEST_F(KTParagraphLayoutTest, EditedTextIsLaidOutAsAFreshLayoutOfTheSameText)
{
    KTFont* font = dejaVuSans(12);
    // A bold face changes the glyph widths and so may move line breaks, which a change of colour
    // alone would not test.
    KTFont* bold = dejaVuSans(12, KTFontStyleBold);
    ASSERT_NE(bold, nullptr);
    KTRef<KTCharacterFormat> boldFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
    boldFormat->initWithFont(bold);
    // The text mixes LF, an empty paragraph, CR LF and a lone CR, because keeping untouched
    // paragraphs depends on finding their ends in the same places as a fresh layout.
    const char* start = "first paragraph wraps over several lines here\n\nthird one\r\nfourth after a CR LF\rfifth after a CR\n";
    KTRef<KTParagraphLayout> edited = makeParagraph(KTString::createWithCString(start), font, 120);
    ASSERT_GT(edited->getLineCount(), 5);
    // The edits build on one another: a location counts in the text left by the edits before it,
    // so changing the order or dropping a row moves the later ones.
    const struct {
        int location, length;
        const char* inserted;
        bool boldens;
    } edits[] = {
        {5, 0, "x", false},             // inside the first paragraph
        {47, 0, "new\n", false},        // a paragraph of its own after the first
        {10, 0, "\n", true},            // splits the first paragraph; a bold run after
        {0, 1, "", false},              // at the start
        {12, 1, "", false},             // joins two paragraphs again
        {30, 8, "", true},              // across paragraph breaks
        {-1, 0, "end", false},          // at the end, after the last break
    };
    for (const auto& e : edits) {
        // A location of -1 means the end of the text as it is at that moment, which cannot be
        // written as a constant once earlier edits have changed the length.
        const int location = e.location < 0 ? edited->getStringValue()->getLength() : e.location;
        edited->replaceStringInRangeWithString(KTMakeRange(location, e.length), KTString::createWithCString(e.inserted));
        // The length is cut to what follows index 2, so the range stays inside the text. The bold
        // run is then carried along by the edits after it.
        if (e.boldens)
            edited->setCharacterFormatInRange(boldFormat.get(), KTMakeRange(2, std::min(14, edited->getStringValue()->getLength() - 2)));
        // Made afresh with the edited layout's runs, which moved with the edits.
        KTRef<KTParagraphLayout> fresh = makeParagraph(KTString::createWithString(edited->getStringValue()), font, 120);
        // Steps from run to run, not from character to character: the next index is the end of the
        // run just copied.
        for (int index = 0; index < edited->getStringValue()->getLength();) {
            KTRange run;
            KTCharacterFormat* format = edited->getCharacterFormatAtIndex(index, &run);
            if (format && run.length > 0)
                fresh->setCharacterFormatInRange(format, run);
            // The index grows by at least one even if a run of length 0 is reported, so the loop
            // is sure to end.
            index = std::max(index + 1, run.location + run.length);
        }
        const std::string text = edited->getStringValue()->getCString();
        // Stops on a difference, because the loop below uses the same line index in both layouts.
        ASSERT_EQ(edited->getLineCount(), fresh->getLineCount()) << text;
        for (int i = 0; i < fresh->getLineCount(); ++i) {
            EXPECT_EQ(edited->getCharacterRangeOfLineAtIndex(i).location, fresh->getCharacterRangeOfLineAtIndex(i).location) << text << " line " << i;
            EXPECT_EQ(edited->getCharacterRangeOfLineAtIndex(i).length, fresh->getCharacterRangeOfLineAtIndex(i).length) << text << " line " << i;
            expectRectEquals(lineOf(edited.get(), i)->getRect(), lineOf(fresh.get(), i)->getRect());
            EXPECT_EQ(lineOf(edited.get(), i)->getAscender(), lineOf(fresh.get(), i)->getAscender());
        }
        // Lines can agree while letters inside them are shifted, so the position of each character
        // is compared as well.
        for (int index = 0; index < fresh->getStringValue()->getLength(); ++index)
            expectRectEquals(edited->getDrawingRectForCharacterAtIndex(index), fresh->getDrawingRectForCharacterAtIndex(index));
    }
}

} // namespace
