// KTTextLayout: splitting into paragraphs, stacking them, and handing each
// question to the paragraph concerned.
#include "KTUserInterface/Text/KTTextLayout.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"

KT_IMPLEMENT_CLASS(KTTextLayout, KTTypographicLayout)

namespace {

constexpr const char* kLayoutSource = "KTUserInterface/KTTextLayout";

_KTRect movedRect(_KTRect rect, _KTRect frame)
{
    rect.x += frame.x;
    rect.y += frame.y;
    return rect;
}

} // namespace

void KTTextLayout::initObject()
{
    KTTypographicLayout::initObject();
    if (!_defaultParagraphFormat) {
        KTRef<KTCharacterFormat> characterFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
        if (KTFont* font = KTFont::getUserFontOfHeight(12))
            characterFormat->initWithFont(font);
        _defaultParagraphFormat = KTNewObject<KTParagraphFormat>();
        _defaultParagraphFormat->setDefaultCharacterFormat(characterFormat.get());
    }
    if (!_paragraphLayouts)
        _paragraphLayouts = KTNewObject<KTList>();
    _setStringValue(KTString::getEmptyString());
}

void KTTextLayout::releaseObjects()
{
    KTReleaseAndClear(_defaultParagraphFormat);
    KTReleaseAndClear(_paragraphLayouts);
    KTTypographicLayout::releaseObjects();
}

//==============================================================================
// Text and paragraphs

void KTTextLayout::setStringValue(KTString* string)
{
    KTTypographicLayout::setStringValue(string);
    updateParagraphLayouts();
}

void KTTextLayout::setDefaultParagraphFormat(KTParagraphFormat* format) { KTAssign(_defaultParagraphFormat, format); }

KTParagraphLayout* KTTextLayout::createParagraphLayout()
{
    KTParagraphLayout* layout = KTNewObject<KTParagraphLayout>();
    layout->autorelease();
    layout->init();
    layout->setParagraphFormat(_defaultParagraphFormat);
    return layout;
}

int KTTextLayout::getParagraphLayoutCount() const { return _paragraphLayouts ? _paragraphLayouts->getCount() : 0; }

KTParagraphLayout* KTTextLayout::getParagraphLayoutAtIndex(int index) const
{
    KTAssert(index >= 0 && index < getParagraphLayoutCount());
    return static_cast<KTParagraphLayout*>(_paragraphLayouts->getObjectAtIndex(index));
}

bool KTTextLayout::charcaterIndicatesNewParagraph(unsigned short character, unsigned short nextCharacter, int* count)
{
    if (character == 13) {
        if (count)
            *count = nextCharacter == 10 ? 2 : 1;
        return true;
    }
    return character == 10 || character == 0x2028 || character == 0x2029;
}

void KTTextLayout::updateParagraphLayouts()
{
    if (!_paragraphLayouts)
        _paragraphLayouts = KTNewObject<KTList>();
    KTString* text = _string ? _string : KTString::getEmptyString();
    const int length = text->getLength();
    const unsigned short* characters = length ? text->getCharactersPtr() : nullptr;
    int paragraph = 0;
    int start = 0;
    auto place = [&](int end) {
        KTParagraphLayout* layout = paragraph < getParagraphLayoutCount() ? getParagraphLayoutAtIndex(paragraph) : nullptr;
        if (!layout) {
            layout = createParagraphLayout();
            _paragraphLayouts->addObject(layout);
        }
        layout->setSubstring(text, KTMakeRange(start, end - start));
        ++paragraph;
    };
    // A carriage return before a line feed is two breaks with an empty
    // paragraph between them; the break characters belong to no paragraph.
    for (int j = 0; j < length; ++j) {
        if (charcaterIndicatesNewParagraph(characters[j], 0, nullptr)) {
            place(j);
            start = j + 1;
        }
    }
    if (start < length)
        place(length);
    while (getParagraphLayoutCount() > paragraph)
        _paragraphLayouts->removeObjectAtIndex(getParagraphLayoutCount() - 1);
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
}

KTParagraphLayout* KTTextLayout::getParagraphLayoutForCharacterRange(KTRange range)
{
    KTParagraphLayout* found = nullptr;
    const int rangeEnd = range.location + range.length;
    for (int i = 0; i < getParagraphLayoutCount(); ++i) {
        KTParagraphLayout* layout = getParagraphLayoutAtIndex(i);
        const KTRange paragraph = layout->getSubstringRange();
        if (paragraph.location < rangeEnd && range.location < paragraph.location + paragraph.length) {
            if (found)
                return nullptr;
            found = layout;
        }
    }
    return found;
}

KTParagraphLayout* KTTextLayout::getParagraphLayoutForCharacterAtIndex(int index)
{
    return getParagraphLayoutForCharacterRange(KTMakeRange(index, 1));
}

KTList* KTTextLayout::getParagraphLayoutsForCharacterRange(KTRange)
{
    KTNotImplemented("getParagraphLayoutsForCharacterRange", kLayoutSource);
}

KTParagraphLayout* KTTextLayout::paragraphForEdit(KTRange range)
{
    if (range.length > 0)
        return getParagraphLayoutForCharacterRange(range);
    // An insertion point at a paragraph's start or end belongs to it, so that
    // typing at either end of a paragraph works.
    for (int i = 0; i < getParagraphLayoutCount(); ++i) {
        KTParagraphLayout* layout = getParagraphLayoutAtIndex(i);
        const KTRange paragraph = layout->getSubstringRange();
        if (paragraph.location <= range.location && range.location <= paragraph.location + paragraph.length)
            return layout;
    }
    return nullptr;
}

//==============================================================================
// Layout

void KTTextLayout::performLayoutInCharacterRange(KTRange)
{
    float y = 0;
    for (int i = 0; i < getParagraphLayoutCount(); ++i) {
        KTParagraphLayout* layout = getParagraphLayoutAtIndex(i);
        layout->validateLayout();
        const _KTRect rect = layout->getEnclosingRect();
        layout->setFrame(KTMakeRect(0, y, rect.width, rect.height));
        y += rect.height;
    }
}

_KTRect KTTextLayout::getEnclosingRect()
{
    validateLayout();
    const int count = getParagraphLayoutCount();
    if (count == 0)
        return KTZeroRect;
    if (count == 1)
        return getParagraphLayoutAtIndex(0)->getFrame();
    return KTUnionRect(getParagraphLayoutAtIndex(0)->getFrame(), getParagraphLayoutAtIndex(count - 1)->getFrame());
}

KTStorage* KTTextLayout::getEnclosingRects(KTStorage*) { KTNotImplemented("getEnclosingRects", kLayoutSource); }

int KTTextLayout::getLineCount()
{
    validateLayout();
    int count = 0;
    for (int i = 0; i < getParagraphLayoutCount(); ++i)
        count += getParagraphLayoutAtIndex(i)->getLineCount();
    return count;
}

int KTTextLayout::getLineIndexAtCharacterIndex(int) { KTNotImplemented("getLineIndexAtCharacterIndex", kLayoutSource); }

KTParagraphLayout* KTTextLayout::getParagraphLayoutForLineAtIndex(int lineIndex, int* firstLineIndex)
{
    validateLayout();
    int first = 0;
    for (int i = 0; i < getParagraphLayoutCount(); ++i) {
        KTParagraphLayout* layout = getParagraphLayoutAtIndex(i);
        const int lines = layout->getLineCount();
        if (lineIndex >= 0 && lineIndex < first + lines) {
            if (firstLineIndex)
                *firstLineIndex = first;
            return layout;
        }
        first += lines;
    }
    return nullptr;
}

KTRange KTTextLayout::getCharacterRangeOfLineAtIndex(int lineIndex)
{
    int first = 0;
    KTParagraphLayout* layout = getParagraphLayoutForLineAtIndex(lineIndex, &first);
    KTAssert(layout);
    KTRange range = layout->getCharacterRangeOfLineAtIndex(lineIndex - first);
    range.location += layout->getSubstringRange().location;
    return range;
}

KTCharacterFormat* KTTextLayout::getCharacterFormatAtIndex(int index, KTRange* range)
{
    KTParagraphLayout* layout = getParagraphLayoutForCharacterAtIndex(index);
    if (!layout)
        return nullptr;
    const int start = layout->getSubstringRange().location;
    KTCharacterFormat* format = layout->getCharacterFormatAtIndex(index - start, range);
    if (range)
        range->location += start;
    return format;
}

void KTTextLayout::setCharacterFormatInRange(KTCharacterFormat* format, KTRange range)
{
    KTParagraphLayout* layout = getParagraphLayoutForCharacterRange(range);
    if (!layout) {
        KTLog("KTTextLayout::setCharacterFormatInRange() particially implemented");
        return;
    }
    layout->setCharacterFormatInRange(format, KTMakeRange(range.location - layout->getSubstringRange().location, range.length));
    invalidateLayoutInCharacterRange(range);
}

void KTTextLayout::replaceStringInRangeWithString(KTRange range, KTString* string)
{
    KTParagraphLayout* layout = paragraphForEdit(range);
    if (!layout) {
        KTLog("KTTextLayout::replaceStringInRangeWithString() particially implemented");
        return;
    }
    layout->replaceStringInRangeWithString(KTMakeRange(range.location - layout->getSubstringRange().location, range.length), string);
    // The whole text follows the paragraph's edit, and the paragraphs'
    // ranges follow the whole text: left alone, the layout would answer the
    // old text and the paragraphs after the edit would address characters
    // beside theirs.
    KTAssert(_string && _string->isMutable());
    _string->replaceRangeWithString(range, string ? string : KTString::getEmptyString());
    updateParagraphLayouts();
}

KTStorage* KTTextLayout::getSelectionRectsForCharacterRange(KTRange range, KTStorage* storage)
{
    validateLayout();
    KTParagraphLayout* layout = paragraphForEdit(range);
    if (!layout)
        KTNotImplemented("getSelectionRectsForCharacterRange", kLayoutSource);
    const KTRange paragraph = layout->getSubstringRange();
    KTStorage* rects = layout->getSelectionRectsForCharacterRange(KTMakeRange(range.location - paragraph.location, range.length), storage);
    const _KTRect frame = layout->getFrame();
    for (int i = 0; i < rects->getCount(); ++i) {
        const _KTRect moved = movedRect(*static_cast<_KTRect*>(rects->getElementAtIndex(i)), frame);
        rects->setElementAtIndex(&moved, i);
    }
    return rects;
}

_KTRect KTTextLayout::getEnclosingSelectionRectForCharacterRange(KTRange range)
{
    KTStorage* rects = getSelectionRectsForCharacterRange(range, nullptr);
    _KTRect rect = KTZeroRect;
    for (int i = 0; i < rects->getCount(); ++i)
        rect = KTUnionRect(rect, *static_cast<_KTRect*>(rects->getElementAtIndex(i)));
    return rect;
}

_KTRect KTTextLayout::getDrawingRectForCharacterAtIndex(int index)
{
    validateLayout();
    KTParagraphLayout* layout = getParagraphLayoutForCharacterAtIndex(index);
    if (!layout)
        return KTZeroRect;
    return movedRect(layout->getDrawingRectForCharacterAtIndex(index - layout->getSubstringRange().location), layout->getFrame());
}

_KTRect KTTextLayout::getSelectionRectForCharacterAtIndex(int index)
{
    validateLayout();
    KTParagraphLayout* layout = getParagraphLayoutForCharacterAtIndex(index);
    if (!layout)
        return KTZeroRect;
    return movedRect(layout->getSelectionRectForCharacterAtIndex(index - layout->getSubstringRange().location), layout->getFrame());
}

_KTRect KTTextLayout::getCursorRectForCharacterAtIndex(int index)
{
    validateLayout();
    // The insertion point at a paragraph's end is that paragraph's.
    KTParagraphLayout* layout = paragraphForEdit(KTMakeRange(index, 0));
    if (!layout)
        return KTZeroRect;
    return movedRect(layout->getCursorRectForCharacterAtIndex(index - layout->getSubstringRange().location), layout->getFrame());
}

int KTTextLayout::getCursorCharacterIndexForMouseLocation(_KTPoint point)
{
    validateLayout();
    for (int i = 0; i < getParagraphLayoutCount(); ++i) {
        KTParagraphLayout* layout = getParagraphLayoutAtIndex(i);
        const _KTRect frame = layout->getFrame();
        if (!KTPointInRect(point, frame))
            continue;
        const int index = layout->getCursorCharacterIndexForMouseLocation(KTMakePoint(point.x - frame.x, point.y - frame.y));
        return index == -1 ? -1 : index + layout->getSubstringRange().location;
    }
    return -1;
}

//==============================================================================
// Drawing

void KTTextLayout::drawRect(_KTRect rect)
{
    validateLayoutInRect(rect);
    for (int i = 0; i < getParagraphLayoutCount(); ++i)
        if (KTIntersectsRect(getParagraphLayoutAtIndex(i)->getFrame(), rect))
            drawParagraphAtIndex(i, rect);
}

void KTTextLayout::drawParagraphAtIndex(int index, _KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAssert(context);
    KTParagraphLayout* layout = getParagraphLayoutAtIndex(index);
    const _KTRect frame = layout->getFrame();
    context->translateByPoint(KTMakePoint(frame.x, frame.y));
    layout->setGraphicsContext(context);
    layout->drawRect(KTMakeRect(0, 0, frame.width, frame.height));
    context->translateByPoint(KTMakePoint(-frame.x, -frame.y));
}
