// The multi-paragraph layout: splitting at paragraph breaks, stacking, and
// the questions it hands to its paragraphs.
#include "KTTextTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTTextLayout.h"

#include <utility>
#include <vector>

namespace {

// Feeds strings to a layout that keeps one paragraph layout for each stretch between breaks, then
// checks how the two levels work together. Positions passed in and returned count characters of
// the whole text, so the tests follow how an index, a line or a point is handed to the right
// paragraph and how the answer is shifted back. Edits take the same route and move the ranges of
// the paragraphs behind them. Ranges that cross a break raise or are logged, depending on the
// operation.
class KTTextLayoutTest : public testing::Test {
protected:
    ScopedPool pool;
};

KTRef<KTTextLayout> makeTextLayout(KTString* text)
{
    KTRef<KTTextLayout> layout = KTRef<KTTextLayout>::adopt(KTNewObject<KTTextLayout>());
    layout->setStringValue(text);
    return layout;
}

// Collects where each paragraph starts and how long it is, counted in the whole text. Break
// characters belong to no range, so they show up as gaps between one end and the next start.
std::vector<std::pair<int, int>> paragraphRanges(KTTextLayout* layout)
{
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < layout->getParagraphLayoutCount(); ++i) {
        const KTRange range = layout->getParagraphLayoutAtIndex(i)->getSubstringRange();
        ranges.emplace_back(range.location, range.length);
    }
    return ranges;
}

TEST_F(KTTextLayoutTest, TheTextSplitsAtParagraphBreaks)
{
    using Ranges = std::vector<std::pair<int, int>>;
    // A break at the very end closes its paragraph without opening another: "abc\n" gives one
    // range, and "abc\n\n" adds only the empty one at 4. In the last case the literal is split
    // before "c", which would otherwise be read as one more hex digit of the escape.
    const std::pair<const char*, Ranges> cases[] = {
        {"a\r\nb", {{0, 1}, {2, 0}, {3, 1}}},
        {"abc", {{0, 3}}},
        {"abc\n", {{0, 3}}},
        {"abc\n\n", {{0, 3}, {4, 0}}},
        {"", {}},
        {"\n", {{0, 0}}},
        {"a\rb\xE2\x80\xA8" "c", {{0, 1}, {2, 1}, {4, 1}}},
    };
    for (const auto& [text, expected] : cases) {
        // Decoding as UTF-8 makes the three bytes of the line separator one character, so "c" in
        // the last case starts at 4.
        KTRef<KTTextLayout> layout = makeTextLayout(utf8(text));
        EXPECT_EQ(paragraphRanges(layout.get()), expected) << text;
    }
}

TEST_F(KTTextLayoutTest, ParagraphBreakCharacters)
{
    int count = 0;
    // The second argument is the character that follows. A return with a line feed behind it
    // reports 2 characters, and a return before anything else, such as 65, reports 1.
    EXPECT_TRUE(KTTextLayout::charcaterIndicatesNewParagraph(13, 10, &count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(KTTextLayout::charcaterIndicatesNewParagraph(13, 65, &count));
    EXPECT_EQ(count, 1);
    // The 7 is a marker: for a plain line feed the count is left untouched, so a caller has to set
    // it to a sensible value beforehand. The calls below show that a null count is accepted too.
    count = 7;
    EXPECT_TRUE(KTTextLayout::charcaterIndicatesNewParagraph(10, 0, &count));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(KTTextLayout::charcaterIndicatesNewParagraph(8233, 0, nullptr));
    EXPECT_TRUE(KTTextLayout::charcaterIndicatesNewParagraph(8232, 0, nullptr));
    EXPECT_FALSE(KTTextLayout::charcaterIndicatesNewParagraph(9, 0, nullptr));
}

TEST_F(KTTextLayoutTest, AShorterTextKeepsTheFirstParagraphLayouts)
{
    KTRef<KTTextLayout> layout = makeTextLayout(KTSTR("a\nb\nc"));
    // The plain pointers are kept to show that setting new text reuses the paragraph layouts by
    // position; only the surplus third one goes.
    KTParagraphLayout* first = layout->getParagraphLayoutAtIndex(0);
    KTParagraphLayout* second = layout->getParagraphLayoutAtIndex(1);
    layout->setStringValue(KTSTR("x\ny"));
    ASSERT_EQ(layout->getParagraphLayoutCount(), 2);
    EXPECT_EQ(layout->getParagraphLayoutAtIndex(0), first);
    EXPECT_EQ(layout->getParagraphLayoutAtIndex(1), second);
}

// One-line paragraphs of a font whose lines are 14 points high (DejaVu Sans
// at 11 points: ascent 11, descent 3).
KTRef<KTTextLayout> threeParagraphs()
{
    KTRef<KTTextLayout> layout = KTRef<KTTextLayout>::adopt(KTNewObject<KTTextLayout>());
    KTRef<KTCharacterFormat> characterFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
    characterFormat->initWithFont(dejaVuSans(11));
    KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
    format->setDefaultCharacterFormat(characterFormat.get());
    // A new paragraph format has a line spacing of 2, which would add to the 14 points the tests
    // count on.
    format->setLineSpacing(0);
    layout->setDefaultParagraphFormat(format.get());
    layout->setStringValue(KTSTR("first\nsecond\nthird"));
    // Frames are set by a layout pass.
    layout->validateLayout();
    return layout;
}

TEST_F(KTTextLayoutTest, ParagraphsStackTopToBottom)
{
    KTRef<KTTextLayout> layout = threeParagraphs();
    ASSERT_EQ(layout->getParagraphLayoutCount(), 3);
    const float height = layout->getParagraphLayoutAtIndex(0)->getFrame().height;
    EXPECT_EQ(height, 14.0f);
    for (int i = 0; i < 3; ++i) {
        const _KTRect frame = layout->getParagraphLayoutAtIndex(i)->getFrame();
        // Each paragraph starts where the one before ends, at 0, 14 and 28, which makes the
        // enclosing height 42.
        EXPECT_EQ(frame.y, 14.0f * float(i)) << i;
        EXPECT_EQ(frame.height, 14.0f) << i;
    }
    EXPECT_EQ(layout->getLineCount(), 3);
    EXPECT_EQ(layout->getEnclosingRect().height, 42.0f);
    // Starting at -1 shows that the call really writes the value: it is the whole-text index of
    // the paragraph's first line. A line index past the last line gives null.
    int firstLine = -1;
    EXPECT_EQ(layout->getParagraphLayoutForLineAtIndex(2, &firstLine), layout->getParagraphLayoutAtIndex(2));
    EXPECT_EQ(firstLine, 2);
    EXPECT_EQ(layout->getParagraphLayoutForLineAtIndex(3), nullptr);
    // "first" fills 0 to 4 and its break is 5, so the second line starts at 6.
    EXPECT_EQ(layout->getCharacterRangeOfLineAtIndex(1).location, 6);
}

TEST_F(KTTextLayoutTest, QuestionsGoToTheParagraphConcerned)
{
    KTRef<KTTextLayout> layout = threeParagraphs();
    const _KTRect secondFrame = layout->getParagraphLayoutAtIndex(1)->getFrame();
    // Five points below the top of the second frame is y = 19. The answer may be anything from 6
    // to 12, where 12 is the position after the last letter of "second".
    const int index = layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(20, secondFrame.y + 5));
    EXPECT_GE(index, 6);
    EXPECT_LE(index, 12);
    EXPECT_EQ(layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(20, 500)), -1);

    // Characters 7 to 9 are "eco". The "s" before them is why the rectangle must start to the
    // right of 0.
    KTStorage* rects = layout->getSelectionRectsForCharacterRange(KTMakeRange(7, 3), nullptr);
    ASSERT_EQ(rects->getCount(), 1);
    const _KTRect rect = *static_cast<_KTRect*>(rects->getElementAtIndex(0));
    EXPECT_EQ(rect.y, secondFrame.y);
    EXPECT_GT(rect.x, 0.0f);
    EXPECT_EQ(layout->getDrawingRectForCharacterAtIndex(13).y, 28.0f);
    // Index 12 is the break behind "second". Its insertion point still belongs to that line at y =
    // 14, while 13 opens "third" at 28.
    EXPECT_EQ(layout->getCursorRectForCharacterAtIndex(12).y, 14.0f);
    KTRange run;
    EXPECT_NE(layout->getCharacterFormatAtIndex(8, &run), nullptr);
    // The run comes back in whole-text positions, not counted from the start of its paragraph.
    EXPECT_EQ(run.location, 6);
    EXPECT_EQ(run.length, 6);
    // The range covers 2 to 9 and so crosses the break at 5, which this call refuses by raising.
    EXPECT_FALSE(raisedReason([&] { layout->getSelectionRectsForCharacterRange(KTMakeRange(2, 8), nullptr); }).empty());
    EXPECT_FALSE(raisedReason([&] { layout->getLineIndexAtCharacterIndex(0); }).empty());
}

TEST_F(KTTextLayoutTest, AnEditInsideAParagraphUpdatesTheWholeText)
{
    KTRef<KTTextLayout> layout = threeParagraphs();
    layout->replaceStringInRangeWithString(KTMakeRange(7, 2), KTSTR("ECO"));
    EXPECT_TRUE(layout->getStringValue()->isEqualToCString("first\nsECOond\nthird"));
    using Ranges = std::vector<std::pair<int, int>>;
    // Two characters became three, so "second" grows from 6 to 7 and the start of "third" moves
    // from 13 to 14.
    EXPECT_EQ(paragraphRanges(layout.get()), (Ranges{{0, 5}, {6, 7}, {14, 5}}));
    // Typing at a paragraph's end belongs to that paragraph.
    layout->replaceStringInRangeWithString(KTMakeRange(19, 0), KTSTR("!"));
    EXPECT_TRUE(layout->getStringValue()->isEqualToCString("first\nsECOond\nthird!"));
    EXPECT_EQ(layout->getParagraphLayoutAtIndex(2)->getLineCount(), 1);
}

TEST_F(KTTextLayoutTest, AnEditAcrossParagraphsIsLoggedAndChangesNothing)
{
    KTRef<KTTextLayout> layout = threeParagraphs();
    LogCapture log;
    // Characters 3 to 7 reach from "first" into "second". The log must already be capturing, and
    // the messages are matched exactly as they are spelled in the program.
    layout->replaceStringInRangeWithString(KTMakeRange(3, 5), KTSTR("x"));
    KTRange run;
    layout->setCharacterFormatInRange(layout->getCharacterFormatAtIndex(0, &run), KTMakeRange(3, 5));
    EXPECT_TRUE(log.contains("KTTextLayout::replaceStringInRangeWithString() particially implemented"));
    EXPECT_TRUE(log.contains("KTTextLayout::setCharacterFormatInRange() particially implemented"));
    EXPECT_TRUE(layout->getStringValue()->isEqualToCString("first\nsecond\nthird"));
}

} // namespace
