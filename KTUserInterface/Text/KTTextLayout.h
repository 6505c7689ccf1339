// KTTextLayout: a text of several paragraphs, split at its paragraph breaks
// (carriage return, line feed, U+2028, U+2029), each paragraph laid out by a
// KTParagraphLayout of its own and stacked top to bottom. It speaks in indices
// of the whole text and in its own coordinates and hands every question to
// the paragraph concerned.
//
//     KTRef<KTTextLayout> layout = KTRef<KTTextLayout>::adopt(KTNewObject<KTTextLayout>());
//     layout->setStringValue(KTSTR("first\nsecond"));
//     int index = layout->getCursorCharacterIndexForMouseLocation(point);
//
// Edits and format changes inside one paragraph work (the whole text is
// updated and split again); those that span paragraphs are logged and change
// nothing.
//
// Archive: the base class's text, editability and containers only; a decoded
// text layout has no paragraphs until its text is set again.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Text/KTTypographicLayout.h"

class KTParagraphFormat;
class KTParagraphLayout;

class KTTextLayout : public KTTypographicLayout {
    KT_DECLARE_CLASS(KTTextLayout)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Text and paragraphs

    // Stores the text and splits it into paragraphs, reusing the layouts in order.
    void setStringValue(KTString* string) override;
    // For paragraph layouts made from now on.
    void setDefaultParagraphFormat(KTParagraphFormat* format);
    KTParagraphFormat* getDefaultParagraphFormat() const { return _defaultParagraphFormat; }
    // A new autoreleased paragraph layout with the default paragraph format.
    KTParagraphLayout* createParagraphLayout();
    KTList* getParagraphLayouts() const { return _paragraphLayouts; }
    int getParagraphLayoutCount() const;
    KTParagraphLayout* getParagraphLayoutAtIndex(int index) const;
    // True for 13, 10, U+2028 and U+2029; for 13 the break's length (2 before
    // a line feed, else 1) goes to count when given.
    static bool charcaterIndicatesNewParagraph(unsigned short character, unsigned short nextCharacter, int* count);
    // The only paragraph whose range overlaps the range; nil for none or several.
    KTParagraphLayout* getParagraphLayoutForCharacterRange(KTRange range);
    KTParagraphLayout* getParagraphLayoutForCharacterAtIndex(int index);
    KTList* getParagraphLayoutsForCharacterRange(KTRange range);
    // Splits the text again (after setStringValue and after edits).
    void updateParagraphLayouts();

    //==============================================================================
    // Layout and geometry, in whole-text indices and this layout's coordinates

    void performLayoutInCharacterRange(KTRange range) override;
    _KTRect getEnclosingRect() override;
    KTStorage* getEnclosingRects(KTStorage* storage) override;
    int getLineCount() override;
    int getLineIndexAtCharacterIndex(int index) override;
    KTParagraphLayout* getParagraphLayoutForLineAtIndex(int lineIndex, int* firstLineIndex);
    KTParagraphLayout* getParagraphLayoutForLineAtIndex(int lineIndex) { return getParagraphLayoutForLineAtIndex(lineIndex, nullptr); }
    KTRange getCharacterRangeOfLineAtIndex(int lineIndex);
    KTCharacterFormat* getCharacterFormatAtIndex(int index, KTRange* range) override;
    void setCharacterFormatInRange(KTCharacterFormat* format, KTRange range) override;
    void replaceStringInRangeWithString(KTRange range, KTString* string) override;
    KTStorage* getSelectionRectsForCharacterRange(KTRange range, KTStorage* storage);
    _KTRect getEnclosingSelectionRectForCharacterRange(KTRange range);
    _KTRect getDrawingRectForCharacterAtIndex(int index) override;
    _KTRect getSelectionRectForCharacterAtIndex(int index);
    _KTRect getCursorRectForCharacterAtIndex(int index);
    int getCursorCharacterIndexForMouseLocation(_KTPoint point);

    //==============================================================================
    // Drawing through getGraphicsContext()

    void drawRect(_KTRect rect);
    void drawParagraphAtIndex(int index, _KTRect rect);

private:
    // The paragraph an empty range at the index touches (its start and its end
    // included), or the one a non-empty range lies in.
    KTParagraphLayout* paragraphForEdit(KTRange range);

    KTParagraphFormat* _defaultParagraphFormat = nullptr;
    KTList* _paragraphLayouts = nullptr;
};

KTObject* _KTNew_KTTextLayout();
