// KTParagraphLayout: the text engine of the whole user interface. It lays out
// a range of a text with the platform's paragraph engine (PlatformParagraph.h):
// it gives the engine the text, the style of every run of characters and the
// line width, breaks the text into lines and keeps them as KTLayoutLines, draws
// them, and answers the geometry that editing asks (character rectangles, the
// insertion point, selection rectangles, hit testing). Text views, fields,
// labels, string drawing and string measuring all go through it.
//
//     KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
//     layout->initWithStringAndFont(KTSTR("Zephra"), font);
//     layout->getContainer()->setWidth(300);
//     layout->invalidateLayoutInCharacterRange(layout->getEntireCharacterRange());
//     _KTRect rect = layout->getEnclosingRect();
//
// Indices at this interface, in the runs and in the lines are relative to the
// paragraph (its substring range S, L): 0 is the character at S and L the
// position after the last one. Rectangles are in the layout's coordinates (top
// left, y down, points = pixels). A layout needs exactly one container.
//
// Archive: "string", "isEditable", "containers", "paragraphFormat" and
// "substringRange"; the character-format runs are not archived.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Text/KTTypographicLayout.h"

#include <cstdint>
#include <vector>

class KTColor;
class KTFont;
class KTLayoutLine;
class KTParagraphFormat;
class PlatformParagraph;

class KTParagraphLayout : public KTTypographicLayout {
    KT_DECLARE_CLASS(KTParagraphLayout)
public:
    void initObject() override;
    void releaseObjects() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Giving the layout its text

    // An empty mutable text and a paragraph format whose default character
    // format has the small system font.
    void init();
    void initWithStringAndFont(KTString* string, KTFont* font);
    void initWithStringFontAndColor(KTString* string, KTFont* font, KTColor* color);
    void initWithStringFontAndAlignment(KTString* string, KTFont* font, int alignment);
    // The whole text becomes the paragraph.
    void setStringValue(KTString* string) override;
    // Stores the text and lays out the range of it.
    void setSubstring(KTString* string, KTRange range);
    void setSubstringRange(KTRange range);
    KTRange getSubstringRange() const { return _substringRange; }
    // (0, L)
    KTRange getEntireCharacterRange() override;
    // Points the engine at the text again after a change of text or range.
    void stringRangeDidChange();

    //==============================================================================
    // Formats

    // Retained and applied; the format must have a default character format.
    void setParagraphFormat(KTParagraphFormat* format);
    KTParagraphFormat* getParagraphFormat() const { return _paragraphFormat; }
    // Applies the paragraph format again: default style, flush, runs.
    void paragraphFormatDidChange();
    void setCharacterFormatInRange(KTCharacterFormat* format, KTRange range) override;
    KTCharacterFormat* getCharacterFormatAtIndex(int index, KTRange* range) override;
    // The runs as (start, format), starts ascending from 0.
    int getCharacterFormatRunCount() const { return int(_runs.size()); }
    KTRange getCharacterFormatRunRangeAtIndex(int runIndex) const;

    //==============================================================================
    // Editing: raises "_isEditable" on a layout that is not editable.

    void replaceStringInRangeWithString(KTRange range, KTString* string) override;

    //==============================================================================
    // Layout

    void invalidateLayoutInCharacterRange(KTRange range) override;
    // Lays out the whole paragraph; the range is not used.
    void performLayoutInCharacterRange(KTRange range) override;
    int getLineCount() override;
    // The line holding the index; -1 for none (so for L).
    int getLineIndexAtCharacterIndex(int index) override;
    // Without validating.
    KTRange getCharacterRangeOfLineAtIndex(int lineIndex);
    // The lines of the last layout pass, without validating.
    KTList* getLines() const { return _lines; }
    // The paragraph's rectangle in a multi-paragraph layout; zero otherwise.
    void setFrame(_KTRect frame) { _frame = frame; }
    _KTRect getFrame() const { return _frame; }

    //==============================================================================
    // Drawing, into the graphics context given to setGraphicsContext (or the
    // current one)

    void drawRect(_KTRect rect);
    void drawLine(KTLayoutLine* line);
    void drawLineAtIndex(int lineIndex);
    _KTRect constrainLineRect(_KTRect rect) { return rect; }

    //==============================================================================
    // Geometry and hit testing

    // The union of the line rectangles; zero without lines.
    _KTRect getEnclosingRect() override;
    KTStorage* getEnclosingRects(KTStorage* storage) override;
    // One character's glyphs on its line: x and width of the glyphs, y and
    // height of the line. The index must name a character.
    _KTRect getDrawingRectForCharacterAtIndex(int index) override;
    // The drawing rectangle rounded to whole points, the line spacing added below.
    _KTRect getSelectionRectForCharacterAtIndex(int index);
    _KTRect getSelectionRectForLineAtIndex(int lineIndex);
    // The insertion point before a character (index 0 ... L), 1 point wide.
    _KTRect getCursorRectForCharacterAtIndex(int index);
    // The rectangles a selected range covers, top to bottom, into the storage
    // (emptied first) or a new autoreleased one.
    KTStorage* getSelectionRectsForCharacterRange(KTRange range, KTStorage* storage);
    _KTRect getEnclosingSelectionRectForCharacterRange(KTRange range);
    // The line under the point, its spacing below it included; -1 for none.
    int getLineIndexForMouseLocation(_KTPoint point);
    // Where a click at the point puts the insertion point; -1 off the lines.
    int getCursorCharacterIndexForMouseLocation(_KTPoint point);
    // The range a drag from anchor to point selects; (-1, 0) off the lines.
    KTRange getSelectionCharacterRangeForMouseLocations(_KTPoint anchor, _KTPoint point);

    PlatformParagraph* _getEngine() const { return _private; }

private:
    struct Run {
        int32_t start;
        KTCharacterFormat* format;  // retained
    };

    void fixCharacterFormatRuns();
    int getCharacterFormatRunIndexForCharacterAtIndex(int index) const;
    void releaseRuns();
    void mergeEqualNeighbourRuns();
    float getLineSpacing() const;
    KTLayoutLine* lineAt(int lineIndex) const;

    PlatformParagraph* _private = nullptr;
    KTParagraphFormat* _paragraphFormat = nullptr;
    KTList* _lines = nullptr;
    KTRange _substringRange{0, 0};
    std::vector<Run> _runs;
    _KTRect _frame{0, 0, 0, 0};
};

KTObject* _KTNew_KTParagraphLayout();

// The rectangle around the glyphs of characters start ... start + length of
// the layout's text (offsets of the whole text) when their line's origin is at
// (x, y), both 16.16; bounds type 1 (device origins) is the only one.
_KTRect KTCallATSUIGetGlyphBounds(KTParagraphLayout* layout, int32_t x, int32_t y, int32_t start, int32_t length, int boundsType);
// Points and sizes in 16.16 fixed point, truncated; out of range and NaN kept
// to the nearest representable value (NaN as 0).
int32_t KTFixedFromFloat(double value);
