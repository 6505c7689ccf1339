// KTTextView: layout and size, geometry, drawing, the blinking insertion
// point, mouse selection, focus and the shared context menu.
#include "KTUserInterface/Text/KTTextView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>

namespace {

// Main thread only.
bool gDrawingInProgress = false;
bool gDefaultContextMenuEnabled = false;
// Built on the first request in getContextMenuForPoint and then kept. Its items name the view that
// asked last, so responderHierarchyWillBeReleased has to detach them before that view goes.
KTMenu* gDefaultContextMenu = nullptr;

// Space, line feed, tab, carriage return, . : , ; - @ # + * = ) ( / & % $,
// the section sign, " ! < and >.
KTString* wordDelimiters()
{
    // One set is built at the first call and shared afterwards, so a word scan does not build a
    // string for each character it tests.
    static KTString* delimiters = [] {
        static const unsigned short characters[] = {' ', '\n', '\t', '\r', '.', ':', ',', ';', '-', '@', '#', '+', '*',
            '=', ')', '(', '/', '&', '%', '$', 0x00A7, '"', '!', '<', '>'};
        KTString* set = KTNewObject<KTString>();
        set->appendCharacters(characters, int(sizeof characters / sizeof characters[0]));
        set->makeImmutable();
        return set;
    }();
    return delimiters;
}

// The index must lie inside the text; the scans in getWordCharacterRangeForPoint check their
// bounds before they call. The underscore and the apostrophe are not in the set, so "don't" counts
// as one word, while "3.5" splits at the point.
bool isWordDelimiter(KTString* text, int index) { return wordDelimiters()->containsCharacter(text->getCharacterAtIndex(index)); }

// Registering and unregistering must use equal names, so both take them from these two functions.
KTString* displayDocumentWillSaveName() { return KTSTR("KTDocumentWillSaveNotification"); }
KTString* displayDocumentWillRevertName() { return KTSTR("KTDocumentWillRevertNotification"); }

} // namespace

// The blink timer's function.
void KTTextViewToggleCursorBlinkState(void* textView) { static_cast<KTTextView*>(textView)->toggleCursorBlinkState(); }

//==============================================================================
// Layout and size

void KTTextView::setHorizontalMargin(float margin)
{
    _margins.width = margin;
    // This only marks the lines stale. The container gets its new width, which shrinks by twice
    // the margin, at the next validation.
    invalidateLayout();
    setNeedsDisplay();
}

void KTTextView::setVerticalMargin(float margin)
{
    // The vertical margin enters getTextBounds and the height computed by sizeToFit. The frame
    // itself keeps its size until sizeToFit runs again.
    _margins.height = margin;
    invalidateLayout();
    setNeedsDisplay();
}

_KTRect KTTextView::getTextBounds()
{
    // In the view's own coordinates, so the frame's position plays no part. A 200 by 80 frame with
    // the default margins of 1 gives {1, 1, 198, 78}.
    return KTMakeRect(_margins.width, _margins.height, _frame.width - 2 * _margins.width, _frame.height - 2 * _margins.height);
}

void KTTextView::setContainerWidth(float width)
{
    // The layout must exist here; the callers test or assert it first. The comparison is exact on
    // purpose: an unchanged frame yields the same float from the same formula, and the lines
    // survive.
    KTLayoutContainer* container = _textLayout->getContainer();
    // Lines broken at another width are stale.
    if (container->getSize().width != width) {
        container->setWidth(width);
        invalidateLayout();
    }
}

void KTTextView::validateLayoutAtBoundsWidth()
{
    if (!_textLayout)
        return;
    // sizeToFit may have left the container at unlimited width, so the width is written again
    // before lines are measured. A frame 200 wide with margins of 1 gives 198.
    setContainerWidth(_frame.width - 2 * _margins.width);
    _textLayout->validateLayout();
}

void KTTextView::validateLayout() { validateLayoutAtBoundsWidth(); }

void KTTextView::validateLayoutForCharacterRange(KTRange range)
{
    KTAssert(_textLayout);
    setContainerWidth(_frame.width - 2 * _margins.width);
    _textLayout->validateLayoutInCharacterRange(range);
}

// The rectangle is ignored: the whole text is validated.
void KTTextView::validateLayoutForRect(_KTRect) { validateLayoutAtBoundsWidth(); }

void KTTextView::invalidateLayout()
{
    // Without a layout there is nothing to mark, so the margin and size setters may be called
    // before one is set.
    if (_textLayout)
        _textLayout->invalidateLayoutInCharacterRange(_textLayout->getEntireCharacterRange());
}

void KTTextView::invalidateCharacterRange(KTRange range)
{
    if (_textLayout)
        _textLayout->invalidateLayoutInCharacterRange(range);
}

int KTTextView::getLineCount()
{
    // Neither this method nor the next writes the container's width first, as the geometry methods
    // do; after a change of size, call validateLayout before relying on line numbers.
    KTAssert(_textLayout);
    return _textLayout->getLineCount();
}

int KTTextView::getLineIndexForCharacterIndex(int index)
{
    KTAssert(_textLayout);
    return _textLayout->getLineIndexAtCharacterIndex(index);
}

void KTTextView::setFrameSize(_KTSize size)
{
    // The old width is compared with what KTView stored in _frame, not with the size asked for, so
    // only a real change of width costs a new layout.
    const float oldWidth = _frame.width;
    KTView::setFrameSize(size);
    // Lines depend on the width alone: a view growing downwards with its text
    // keeps them (laying out 50 KB again on every key costs milliseconds).
    if (_frame.width != oldWidth)
        invalidateLayout();
}

void KTTextView::superviewDidChangeSize()
{
    KTView* clipView = getEnclosingClipView();
    if (!clipView || !_isVerticallyResizable)
        return;
    // Calls KTView's version directly, which skips this class's own invalidation; hence the
    // explicit one below. The old height is only carried along, since sizeToFit computes the new
    // one.
    KTView::setFrameSize(KTMakeSize(clipView->getBounds().width, _frame.height));
    invalidateLayout();
    sizeToFit();
}

void KTTextView::sizeToFit()
{
    // A view with both flags off keeps its frame whatever its text. Otherwise the text is measured
    // in a container of suitable width, the frame is set from the result, and the lines are laid
    // out once more at the final width.
    if (!_isHorizontallyResizable && !_isVerticallyResizable)
        return;
    if (!_textLayout)
        return;
    KTView* clipView = getEnclosingClipView();
    // A vertically growing text takes the clip view's width, unless the clip
    // view scrolls sideways; its bounds already leave out its scrollers.
    auto* clip = static_cast<KTClipView*>(clipView);
    // The clip pointer may be null and is tested before use. In a clip view 200 wide with margins
    // of 1, the frame becomes 199 here and the text is measured at 197; the maximum taken below
    // then brings the frame to 200 and the final lines to 198.
    if (_isVerticallyResizable && !_isHorizontallyResizable && clip && !clip->hasHorizontalScroller())
        setFrameSize(KTMakeSize(clipView->getBounds().width - 1, _frame.height));
    // Unlimited width lets the text show its natural width; at the frame's width the lines would
    // wrap and the view could never learn that it should widen.
    setContainerWidth(_isHorizontallyResizable ? KTLayoutUnlimited : _frame.width - 2 * _margins.width);
    _textLayout->validateLayout();
    KTString* text = getString();
    const _KTRect used = _textLayout->getEnclosingSelectionRectForCharacterRange(KTMakeRange(0, text ? text->getLength() : 0));
    // Text measuring 120 by 45 with margins of 1 gives 123 by 47.
    float width = used.width + 1 + 2 * _margins.width;
    float height = used.height + 2 * _margins.height;
    // A view that may not widen keeps its width: measured from wrapped lines
    // as wide as the container, the text would otherwise widen the view by a
    // point at every change.
    if (!_isHorizontallyResizable)
        width = _frame.width;
    // Short text still fills the clip view, so the background and clicks below the last line
    // belong to this view.
    if (clipView) {
        width = std::max(width, clipView->getBounds().width);
        height = std::max(height, clipView->getBounds().height);
    }
    setFrameSize(KTMakeSize(width, height));
    // Puts the container back to the frame's width after measuring. In the example of 123 that is
    // 121, which still holds the 120 points of text on one line.
    validateLayoutAtBoundsWidth();
}

//==============================================================================
// Geometry

_KTRect KTTextView::getCursorRectForCharacterAtIndex(int index)
{
    KTAssert(_textLayout);
    validateLayoutAtBoundsWidth();
    const int length = _textLayout->getEntireCharacterRange().length;
    // An index equal to the length is valid: it is the insertion point after the last character.
    // It gets line -1 below, so the wrap case applies only inside the text.
    index = std::min(std::max(index, 0), length);
    const int line = index < length ? _textLayout->getLineIndexAtCharacterIndex(index) : -1;
    if (line != -1 && index > 0 && _textLayout->getCharacterRangeOfLineAtIndex(line).location == index && _affinityLine != -1
        && _affinityLine == line - 1) {
        // A click at the right end of a wrapped line keeps the insertion
        // point there rather than at the start of the next line.
        _KTRect rect = _textLayout->getCursorRectForCharacterAtIndex(index - 1);
        rect.x += _textLayout->getSelectionRectForCharacterAtIndex(index - 1).width;
        return rect;
    }
    return _textLayout->getCursorRectForCharacterAtIndex(index);
}

_KTRect KTTextView::getEnclosingRectForCharacterAtIndex(int index)
{
    KTAssert(_textLayout);
    validateLayoutAtBoundsWidth();
    return _textLayout->getSelectionRectForCharacterAtIndex(index);
}

_KTRect KTTextView::getEnclosingRectForCharacterRange(KTRange range)
{
    KTAssert(_textLayout);
    validateLayoutAtBoundsWidth();
    return _textLayout->getEnclosingSelectionRectForCharacterRange(range);
}

KTStorage* KTTextView::getRectsForCharacterRange(KTRange range)
{
    KTAssert(_textLayout);
    validateLayoutAtBoundsWidth();
    KTStorage* rects = KTNewObject<KTStorage>();
    // The storage holds the rectangles themselves, not pointers to them. drawSelectionRects relies
    // on this when it casts an element to _KTRect.
    rects->setStoresElementsByReference(false);
    rects->setElementSize(int(sizeof(_KTRect)));
    rects->autorelease();
    return _textLayout->getSelectionRectsForCharacterRange(range, rects);
}

KTStorage* KTTextView::getSelectionRects() { return getRectsForCharacterRange(_selectedRange); }

int KTTextView::getCharacterIndexForPoint(_KTPoint point)
{
    KTAssert(_textLayout);
    validateLayoutAtBoundsWidth();
    return _textLayout->getCursorCharacterIndexForMouseLocation(point);
}

KTRange KTTextView::getWordCharacterRangeForPoint(_KTPoint point)
{
    KTAssert(_textLayout);
    // The scan widens in both directions from the index until it meets a delimiter or an end of
    // the text. In "Bow, port", index 6 gives {5, 4}. Index 3, the comma, gives {0, 3}, because
    // the character before it belongs to a word. Index 4, the space after the comma, gives the
    // empty range {4, 0}.
    const int i = getCharacterIndexForPoint(point);
    if (i == -1)
        return KTMakeRange(-1, 0);
    KTString* text = getString();
    const int n = text->getLength();
    int start = i;
    while (start > 0 && !isWordDelimiter(text, start - 1))
        --start;
    int end = i;
    while (end < n && !isWordDelimiter(text, end))
        ++end;
    return KTMakeRange(start, end - start);
}

KTRange KTTextView::getLineCharcaterRangeForPoint(_KTPoint point)
{
    KTAssert(_textLayout);
    const int i = getCharacterIndexForPoint(point);
    if (i == -1)
        return KTMakeRange(-1, 0);
    const int line = _textLayout->getLineIndexAtCharacterIndex(i);
    // An index without a line gives the same {-1, 0} as a point without a character; mouseDown
    // then falls back to a plain insertion point.
    if (line == -1)
        return KTMakeRange(-1, 0);
    return _textLayout->getCharacterRangeOfLineAtIndex(line);
}

void KTTextView::scrollInsertionPointToVisible()
{
    if (!_textLayout || !_superview)
        return;
    scrollRectToVisible(getCursorRectForCharacterAtIndex(_selectedRange.location));
}

void KTTextView::scrollSelectionToVisible()
{
    // A selection that holds characters leaves the view where it is; only an insertion point is
    // scrolled to.
    if (_selectedRange.length == 0)
        scrollInsertionPointToVisible();
}

//==============================================================================
// Drawing

void KTTextView::drawRect(_KTRect rect)
{
    // The flag is shared by all text views, so a drawRect reached while another one is still
    // drawing returns at once and leaves the outer one's state alone.
    if (gDrawingInProgress || !_textLayout)
        return;
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    _textLayout->setGraphicsContext(context);
    gDrawingInProgress = true;
    // The layout borrows the context only for this call. The destructor takes it back and clears
    // the flag on every way out, an exception included; a flag left set would stop every text view
    // from drawing.
    struct EndDrawing {
        KTParagraphLayout* layout;
        ~EndDrawing()
        {
            layout->setGraphicsContext(nullptr);
            gDrawingInProgress = false;
        }
    } endDrawing{_textLayout};
    validateLayoutAtBoundsWidth();
    context->saveState();
    context->addClipRect(rect);
    // The order matters: the background fills the whole bounds, the selection colour goes over it,
    // then the text, and the insertion point comes last. Selection and insertion point exclude
    // each other by the selection's length, and both show only while the view is first responder.
    drawBackgroundRect(rect);
    const bool firstResponder = isFirstResponder();
    if (_isSelectable && _selectedRange.length != 0 && firstResponder)
        drawSelectionRects(getSelectionRects());
    _textLayout->drawRect(rect);
    if (_editable && _selectedRange.length == 0 && firstResponder)
        drawCursor(getCursorRectForCharacterAtIndex(_selectedRange.location));
    context->restoreState();
    // Drawn after the state is restored, so the clip to the redrawn rectangle no longer cuts the
    // mark, which spans the visible part of the view.
    if (_invalidIndicator)
        if (KTAppearance* appearance = getAppearance())
            appearance->drawInvalidIndicator(context, KTControlTypeTextField, getVisibleRect());
}

void KTTextView::drawBackgroundRect(_KTRect)
{
    if (!_drawsBackground || !_backgroundColor)
        return;
    KTGraphicsContext* context = getGraphicsContext();
    context->setColor(_backgroundColor);
    // Fills all of the bounds and ignores the rectangle; when called from drawRect, the clip set
    // there limits what is painted.
    context->fillRect(getBounds());
}

void KTTextView::drawSelectionRects(KTStorage* rects)
{
    if (!_isSelectable || !rects)
        return;
    KTAppearance* appearance = getAppearance();
    // Without an appearance there is no colour, and the selection is then not highlighted at all.
    KTColor* color = appearance ? appearance->getSelectedTextBackgroundColor(KTControlTypeTextField, true) : nullptr;
    if (!color)
        return;
    KTGraphicsContext* context = getGraphicsContext();
    context->setColor(color);
    for (int i = 0; i < rects->getCount(); ++i)
        context->fillRect(*static_cast<_KTRect*>(rects->getElementAtIndex(i)));
}

void KTTextView::drawCursor(_KTRect rect)
{
    if (!_cursorVisible)
        return;
    KTGraphicsContext* context = getGraphicsContext();
    context->setColor(KTColor::blackColor());
    context->setLineWidth(1);
    // A vertical line at the rectangle's left edge; the rectangle's width is not used. For y 10
    // and height 15 it runs from 10 to 24.
    context->strokeLine(rect.x, rect.y, rect.x, rect.y + rect.height - 1);
}

void KTTextView::setInvalidIndicator(bool flag, KTDictionary* info)
{
    // The scroll view that shows this view as its document marks itself.
    KTView* clipView = _superview;
    KTView* scrollView = getEnclosingScrollView();
    // The clip view must sit directly in the scroll view, so that a text view nested deeper, such
    // as one inside a text field that is itself scrolled, keeps the mark for itself. When the mark
    // is passed on, this view's own flag stays as it was.
    if (scrollView && clipView && clipView->getSuperview() == scrollView) {
        static_cast<KTScrollView*>(scrollView)->setInvalidIndicator(flag, info);
        return;
    }
    if (flag == _invalidIndicator)
        return;
    _invalidIndicator = flag;
    setNeedsDisplay();
}

void KTTextView::toggleCursorBlinkState()
{
    _cursorVisible = !_cursorVisible;
    // The phase flips even while characters are selected, but then there is no insertion point to
    // repaint.
    if (_selectedRange.length == 0 && _textLayout)
        setNeedsDisplayRect(getCursorRectForCharacterAtIndex(_selectedRange.location));
}

void KTTextView::startBlinking()
{
    // Starts in the visible phase, so the insertion point shows at once rather than after the
    // first tick.
    _cursorVisible = true;
    // The timer holds the view as a bare pointer, which does not keep the view alive. It must
    // therefore be stopped through stopBlinking before the view goes away.
    KTTimer* timer = KTTimer::createWithFunction(&KTTextViewToggleCursorBlinkState, this, 0.5, true);
    KTAssign(_blinkTimer, timer);
}

void KTTextView::stopBlinking()
{
    if (!_blinkTimer)
        return;
    _blinkTimer->invalidate();
    // Clearing the pointer matters as much as invalidating the timer: didBecomeFirstResponder
    // takes a non-null _blinkTimer to mean that the view is already set up, and would not start a
    // new one.
    KTReleaseAndClear(_blinkTimer);
}

//==============================================================================
// Mouse

bool KTTextView::respondsToMouseEvents() { return _isSelectable; }

void KTTextView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    KTView::mouseDown(point, keyFlags, clickCount);
    // When the view cannot become first responder, for instance because the present one refuses to
    // give way, the selection and the drag state stay untouched.
    if (!makeFirstResponder())
        return;
    _clickCount = clickCount;
    // Comes before the direct use of the layout below, because it asserts that there is one and
    // brings the lines up to date. The click count, this anchor and _initialRange are what
    // mouseMoved works from during the drag.
    _anchorIndex = getCharacterIndexForPoint(point);
    // Stored before the selection changes, because the insertion point's rectangle depends on it
    // at a line wrap.
    _affinityLine = _textLayout->getLineIndexForMouseLocation(point);
    const int length = getString() ? getString()->getLength() : 0;
    if (_anchorIndex == -1) {
        // A triple click there is a double click and one more: it keeps all
        // of the text selected rather than dropping the double click's choice.
        _setSelectedRange(clickCount >= 2 ? KTMakeRange(0, length) : KTMakeRange(length, 0));
    } else {
        KTRange range = KTMakeRange(_anchorIndex, 0);
        if (clickCount == 2)
            range = getWordCharacterRangeForPoint(point);
        else if (clickCount == 3)
            range = getLineCharcaterRangeForPoint(point);
        // A word or line search that found nothing falls back to the anchor. Four or more clicks
        // also end up with a plain insertion point there.
        if (range.location == -1)
            range = KTMakeRange(_anchorIndex, 0);
        _setSelectedRange(range);
    }
    // Taken from the selection as it was set, not from the range asked for, so a drag extends the
    // clamped range.
    _initialRange = _selectedRange;
    if (_autoCompleter)
        _autoCompleter->closeMenuWindow();
}

void KTTextView::mouseMoved(_KTPoint point, _KTPoint, int)
{
    if (!_textLayout || _textLayout->getEntireCharacterRange().length == 0)
        return;
    validateLayoutAtBoundsWidth();
    const _KTRect text = _textLayout->getEnclosingRect();
    // A drag beyond the text still selects: above it counts as the top left corner, below it as
    // the bottom right one, and beside it x is clamped. With text at {1, 1, 100, 40}, the point
    // (150, 20) becomes (100, 20) and (30, 60) becomes (100, 40). The -1 keeps the point inside
    // the rectangle.
    if (point.y < text.y)
        point = KTMakePoint(text.x, text.y);
    else if (point.y > text.y + text.height - 1)
        point = KTMakePoint(text.x + text.width - 1, text.y + text.height - 1);
    else
        point.x = std::min(std::max(point.x, text.x), text.x + text.width - 1);
    int m = getCharacterIndexForPoint(point);
    if (m == -1) {
        // Lines but the last are as wide as the container, the last only as
        // its glyphs: beside a line is its end.
        for (int i = 0; i < _textLayout->getLineCount(); ++i) {
            const _KTRect line = _textLayout->getSelectionRectForLineAtIndex(i);
            if (point.y >= line.y && point.y < line.y + line.height) {
                // Moves the point back to the line's last point and asks again. For a last line at
                // x 1 that is 50 wide, x 80 becomes 50.
                m = _textLayout->getCursorCharacterIndexForMouseLocation(
                    KTMakePoint(std::min(point.x, line.x + line.width - 1), point.y));
                break;
            }
        }
    }
    // Without an anchor, because the press hit no character, the drag leaves the selection made by
    // mouseDown.
    if (m == -1 || _anchorIndex == -1)
        return;
    if (_clickCount == 1) {
        // The anchor stays put while the other end follows the mouse, in either direction: anchor
        // 8 dragged to 3 and anchor 3 dragged to 8 both give {3, 5}.
        const int from = std::min(_anchorIndex, m);
        _setSelectedRange(KTMakeRange(from, std::max(_anchorIndex, m) - from));
        return;
    }
    if (_clickCount == 2 || _clickCount == 3) {
        const KTRange unit = _clickCount == 2 ? getWordCharacterRangeForPoint(point) : getLineCharcaterRangeForPoint(point);
        if (unit.location == -1) {
            _setSelectedRange(_selectedRange);
            return;
        }
        // The selection is the span covering the unit first clicked and the one under the mouse,
        // so the first stays selected whichever way the drag goes. From {4, 4}, dragging to the
        // word {9, 5} gives {4, 10}; dragging back to {0, 3} gives {0, 8}.
        const int start = std::min(unit.location, _initialRange.location);
        const int end = std::max(unit.location + unit.length, _initialRange.location + _initialRange.length);
        _setSelectedRange(KTMakeRange(start, end - start));
        return;
    }
    // After four or more clicks a drag does not extend anything; the same range is set again.
    _setSelectedRange(_selectedRange);
}

void KTTextView::mouseUp(_KTPoint, int) {}

//==============================================================================
// Focus

void KTTextView::didBecomeFirstResponder()
{
    KTView::didBecomeFirstResponder();
    if (_autoCompleter)
        _autoCompleter->closeMenuWindow();
    // A read-only view needs neither an insertion point nor the document notifications, and a
    // running timer means that both were set up already.
    if (!_editable || _blinkTimer)
        return;
    // _observesDocuments keeps the view from registering twice and tells willResignFirstResponder
    // whether there is anything to undo.
    if (!_isFieldEditor && !_observesDocuments) {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->registerObserver(this, displayDocumentWillSaveName(), nullptr);
        center->registerObserver(this, displayDocumentWillRevertName(), nullptr);
        _observesDocuments = true;
    }
    startBlinking();
    setNeedsDisplay();
}

bool KTTextView::willResignFirstResponder()
{
    if (!_isFieldEditor && _observesDocuments) {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->unregisterObserver(this, displayDocumentWillSaveName(), nullptr);
        center->unregisterObserver(this, displayDocumentWillRevertName(), nullptr);
        _observesDocuments = false;
    }
    if (_delegate) {
        KTDictionary* reason = nullptr;
        const bool resigns = _delegate->textViewWillResignFirstResponder(this, &reason);
        // For a field editor the answer shows on the field around it: a refusal marks the field
        // invalid and passes the delegate's reason, a consent removes the mark.
        if (KTTextField* field = _isFieldEditor ? getEnclosingTextField() : nullptr)
            field->setInvalidIndicator(!resigns, resigns ? nullptr : reason);
        else
            _notPropagatedChanges = false;
        // A refusal returns before the blink is stopped and the selection collapsed, so the user
        // can go on typing where they were.
        if (!resigns)
            return false;
    }
    // Has to be read before stopBlinking, which clears the timer. In the hidden phase, or with
    // characters selected, no insertion point is on screen to be erased.
    const bool wasShowingCursor = _blinkTimer && _selectedRange.length == 0 && _cursorVisible;
    stopBlinking();
    if (wasShowingCursor)
        setNeedsDisplay();
    if (_selectedRange.length != 0)
        _setSelectedRange(KTMakeRange(0, 0));
    if (_isFieldEditor)
        stopEditing();
    if (_autoCompleter)
        _autoCompleter->closeMenuWindow();
    return true;
}

//==============================================================================
// Keyboard navigation

bool KTTextView::isKeyboardNavigationEnabled()
{
    if (KTTextField* field = _isFieldEditor ? getEnclosingTextField() : nullptr)
        return field->isKeyboardNavigationEnabled();
    // A read-only text view is passed over, even though it supports keyboard navigation in
    // principle.
    return KTView::isKeyboardNavigationEnabled() && _editable;
}

bool KTTextView::becomeKeyboardNavigationTarget()
{
    startEditingWithEvent(nullptr);
    // startEditingWithEvent returns nothing and may be refused, so success is read from the
    // first-responder state.
    return isFirstResponder();
}

void KTTextView::selectNextKeyboardNavigationTarget()
{
    if (KTTextField* field = _isFieldEditor ? getEnclosingTextField() : nullptr) {
        // Moving on can end the editing this view does for the field; the extra reference keeps
        // the field alive until its own method has returned.
        KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
        field->selectNextKeyboardNavigationTarget();
    }
}

void KTTextView::selectPreviousKeyboardNavigationTarget()
{
    if (KTTextField* field = _isFieldEditor ? getEnclosingTextField() : nullptr) {
        KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
        field->selectPreviousKeyboardNavigationTarget();
    }
}

//==============================================================================
// The shared default context menu

void KTTextView::setDefaultContextMenuEnabled(bool flag) { gDefaultContextMenuEnabled = flag; }

bool KTTextView::isDefaultContextMenuEnabled() { return gDefaultContextMenuEnabled; }

KTMenu* KTTextView::getContextMenuForPoint(_KTPoint point)
{
    if (KTMenu* own = KTView::getContextMenuForPoint(point))
        return own;
    if (!gDefaultContextMenuEnabled)
        return nullptr;
    // The titles are looked up once, when the menu is first built. The action names have to match
    // those that handleAction accepts.
    if (!gDefaultContextMenu) {
        gDefaultContextMenu = KTNewObject<KTMenu>();
        gDefaultContextMenu->setAutoenablesItems(true);
        gDefaultContextMenu->setSendsActionsAsynchronously(true);
        gDefaultContextMenu->addMenuItem(KTLocale::getUserLocalizedCString("Cut", "UserInterface"), KTSTR("KTCut"));
        gDefaultContextMenu->addMenuItem(KTLocale::getUserLocalizedCString("Copy", "UserInterface"), KTSTR("KTCopy"));
        gDefaultContextMenu->addMenuItem(KTLocale::getUserLocalizedCString("Paste", "UserInterface"), KTSTR("KTPaste"));
    }
    // The items act on the view that shows the menu now: one menu serves
    // every text view.
    for (int i = 0; i < gDefaultContextMenu->getItemCount(); ++i)
        gDefaultContextMenu->getItemAtIndex(i)->setResponder(this);
    return gDefaultContextMenu;
}

void KTTextView::responderHierarchyWillBeReleased()
{
    if (gDefaultContextMenu)
        for (int i = 0; i < gDefaultContextMenu->getItemCount(); ++i) {
            KTMenuItem* item = gDefaultContextMenu->getItemAtIndex(i);
            // Only items that still name this view are detached, since another text view may have
            // taken over the shared menu in the meantime. An item left alone would go on naming a
            // view that is being released.
            if (item->getFixedResponder() == this)
                item->setResponder(nullptr);
        }
    KTView::responderHierarchyWillBeReleased();
}
