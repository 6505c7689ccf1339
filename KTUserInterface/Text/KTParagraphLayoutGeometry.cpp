// KTParagraphLayout: the geometry of the laid-out lines: character and
// selection rectangles, the insertion point, hit testing and drag ranges.
#include "KTUserInterface/Text/KTParagraphLayout.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTTextLayout.h"
#include "Platform/Text/PlatformParagraph.h"

#include <algorithm>
#include <cmath>

namespace {

KTStorage* emptiedRectStorage(KTStorage* storage)
{
    if (storage) {
        storage->removeAllElements();
        return storage;
    }
    KTStorage* rects = KTNewObject<KTStorage>();
    rects->setStoresElementsByReference(false);
    rects->setElementSize(int(sizeof(_KTRect)));
    rects->autorelease();
    return rects;
}

float nearestWhole(float value) { return std::floor(value + 0.5f); }

} // namespace

_KTRect KTParagraphLayout::getEnclosingRect()
{
    validateLayout();
    _KTRect rect = KTZeroRect;
    for (int i = 0; i < _lines->getCount(); ++i)
        rect = KTUnionRect(rect, lineAt(i)->getRect());
    return rect;
}

KTStorage* KTParagraphLayout::getEnclosingRects(KTStorage* storage)
{
    validateLayout();
    KTStorage* rects = emptiedRectStorage(storage);
    const _KTRect rect = getEnclosingRect();
    rects->addElement(&rect);
    return rects;
}

_KTRect KTParagraphLayout::getDrawingRectForCharacterAtIndex(int index)
{
    KTAssert(index >= 0);
    KTAssert(index < _substringRange.length);
    validateLayoutInCharacterRange(KTMakeRange(index, 0));
    const int lineIndex = getLineIndexAtCharacterIndex(index);
    KTAssert(lineIndex != -1);
    const _KTRect line = lineAt(lineIndex)->getRect();
    const _KTRect glyphs = KTCallATSUIGetGlyphBounds(this, KTFixedFromFloat(line.x), KTFixedFromFloat(line.y),
        _substringRange.location + index, 1, 1);
    return KTMakeRect(glyphs.x, line.y, glyphs.width, line.height);
}

_KTRect KTParagraphLayout::getSelectionRectForCharacterAtIndex(int index)
{
    const _KTRect drawing = getDrawingRectForCharacterAtIndex(index);
    _KTRect rect = KTMakeRect(nearestWhole(drawing.x), nearestWhole(drawing.y), nearestWhole(drawing.width), nearestWhole(drawing.height));
    rect.height += getLineSpacing();
    return rect;
}

_KTRect KTParagraphLayout::getSelectionRectForLineAtIndex(int lineIndex)
{
    _KTRect rect = lineAt(lineIndex)->getRect();
    rect.height += getLineSpacing();
    return rect;
}

_KTRect KTParagraphLayout::getCursorRectForCharacterAtIndex(int index)
{
    KTAssert(index >= 0);
    KTAssert(index <= _substringRange.length);
    const int length = _substringRange.length;
    if (index < length) {
        _KTRect rect = getSelectionRectForCharacterAtIndex(index);
        rect.width = 1;
        return rect;
    }
    if (length > 0) {
        _KTRect rect = getSelectionRectForCharacterAtIndex(length - 1);
        rect.x += rect.width;
        rect.width = 1;
        const unsigned short last = _string->getCharacterAtIndex(_substringRange.location + length - 1);
        if (KTTextLayout::charcaterIndicatesNewParagraph(last, 0, nullptr)) {
            // After a break the insertion point starts the empty line below.
            rect.y += rect.height;
            rect.x = 0;
        }
        return rect;
    }
    KTCharacterFormat* format = _paragraphFormat ? _paragraphFormat->getDefaultCharacterFormat() : nullptr;
    KTFont* font = format ? format->getFont() : nullptr;
    return KTMakeRect(0, 0, 1, (font ? font->getHeight() : 0) + getLineSpacing());
}

KTStorage* KTParagraphLayout::getSelectionRectsForCharacterRange(KTRange range, KTStorage* storage)
{
    KTStorage* rects = emptiedRectStorage(storage);
    validateLayout();
    if (range.length == 0) {
        const _KTRect rect = getCursorRectForCharacterAtIndex(range.location);
        rects->addElement(&rect);
        return rects;
    }
    if (range.length == 1) {
        const _KTRect rect = getSelectionRectForCharacterAtIndex(range.location);
        rects->addElement(&rect);
        return rects;
    }
    const int lastIndex = range.location + range.length - 1;
    const _KTRect first = getSelectionRectForCharacterAtIndex(range.location);
    const _KTRect last = getSelectionRectForCharacterAtIndex(lastIndex);
    const int firstLine = getLineIndexAtCharacterIndex(range.location);
    const int lastLine = getLineIndexAtCharacterIndex(lastIndex);
    if (firstLine == lastLine) {
        const _KTRect rect = KTUnionRect(first, last);
        rects->addElement(&rect);
        return rects;
    }
    const float spacing = getLineSpacing();
    const _KTRect top = lineAt(firstLine)->getRect();
    const _KTRect head = KTMakeRect(first.x, top.y, top.width - (first.x - top.x), top.height + spacing);
    rects->addElement(&head);
    for (int lineIndex = firstLine + 1; lineIndex < lastLine; ++lineIndex) {
        const _KTRect middle = getSelectionRectForLineAtIndex(lineIndex);
        rects->addElement(&middle);
    }
    const _KTRect bottom = lineAt(lastLine)->getRect();
    const _KTRect tail = KTMakeRect(bottom.x, bottom.y, last.x + last.width, bottom.height + spacing);
    rects->addElement(&tail);
    return rects;
}

_KTRect KTParagraphLayout::getEnclosingSelectionRectForCharacterRange(KTRange range)
{
    KTStorage* rects = getSelectionRectsForCharacterRange(range, nullptr);
    _KTRect rect = KTZeroRect;
    for (int i = 0; i < rects->getCount(); ++i)
        rect = KTUnionRect(rect, *static_cast<_KTRect*>(rects->getElementAtIndex(i)));
    return rect;
}

int KTParagraphLayout::getLineIndexForMouseLocation(_KTPoint point)
{
    const float spacing = getLineSpacing();
    for (int i = 0; i < _lines->getCount(); ++i) {
        _KTRect rect = lineAt(i)->getRect();
        rect.height += spacing;
        if (KTPointInRect(point, rect))
            return i;
    }
    return -1;
}

int KTParagraphLayout::getCursorCharacterIndexForMouseLocation(_KTPoint point)
{
    const int lineIndex = getLineIndexForMouseLocation(point);
    if (lineIndex == -1)
        return -1;
    KTLayoutLine* line = lineAt(lineIndex);
    const _KTRect rect = line->getRect();
    int32_t offset = 0;
    bool leading = true;
    KTAssertCall(_private->positionToOffset(_substringRange.location + line->getCharacterRange().location,
        KTFixedFromFloat(double(point.x) - rect.x), KTFixedFromFloat(double(point.y) - rect.y), &offset, &leading));
    return offset - _substringRange.location;
}

KTRange KTParagraphLayout::getSelectionCharacterRangeForMouseLocations(_KTPoint anchor, _KTPoint point)
{
    const _KTRect bounds = getEnclosingRect();
    point.x = std::max(bounds.x, std::min(point.x, bounds.x + bounds.width - 1));
    point.y = std::max(bounds.y, std::min(point.y, bounds.y + bounds.height - 1));
    if (getLineIndexForMouseLocation(anchor) == -1 || getLineIndexForMouseLocation(point) == -1)
        return KTMakeRange(-1, 0);
    const int from = getCursorCharacterIndexForMouseLocation(anchor);
    const int to = getCursorCharacterIndexForMouseLocation(point);
    if (from == to)
        return KTMakeRange(from, 0);
    return KTMakeRange(std::min(from, to), std::abs(to - from));
}
