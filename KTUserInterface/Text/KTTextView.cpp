// KTTextView: content, selection, changes of text, keys, actions and the
// editing life cycle. Layout, drawing, blinking, mouse selection and focus are
// in KTTextViewDisplay.cpp, the pasteboard in KTTextViewPasteboard.cpp.
#include "KTUserInterface/Text/KTTextView.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTTextView, KTView, KTTextView::setUpClassDescription)

namespace {

// Main thread only.
KTTextView::EditingCallback gStartEditingCallback = nullptr;
KTTextView::EditingCallback gEndEditingCallback = nullptr;

constexpr unsigned short kBackspace = 8;
constexpr unsigned short kTab = 9;
constexpr unsigned short kLineFeed = 10;
constexpr unsigned short kCarriageReturn = 13;
constexpr unsigned short kEscape = 27;

KTString* documentWillSaveName() { return KTSTR("KTDocumentWillSaveNotification"); }
KTString* documentWillRevertName() { return KTSTR("KTDocumentWillRevertNotification"); }

bool isWhitespace(KTString* text, int index)
{
    return KTString::getStringWithWhitespaceCharacterSet()->containsCharacter(text->getCharacterAtIndex(index));
}

// The start of the word before p: back over whitespace, then over the word.
int wordStartBefore(KTString* text, int p)
{
    int i = p - 1;
    while (i >= 0 && isWhitespace(text, i))
        --i;
    while (i >= 0 && !isWhitespace(text, i))
        --i;
    return std::max(0, i + 1);
}

// The end of the word after p: over whitespace, then over the word.
int wordEndAfter(KTString* text, int p)
{
    const int n = text->getLength();
    int i = std::max(0, p);
    while (i < n && isWhitespace(text, i))
        ++i;
    while (i < n && !isWhitespace(text, i))
        ++i;
    return i;
}

} // namespace

//==============================================================================
// The delegate's defaults

KTString* KTTextViewDelegate::textViewWillReplaceStringInRangeWithString(KTTextView*, KTRange, KTString* string)
{
    return string;
}

bool KTTextViewDelegate::textViewWillResignFirstResponder(KTTextView*, KTDictionary**) { return true; }

void KTTextViewDelegate::textViewDidReplaceString(KTTextView*) {}

void KTTextViewDelegate::textViewWillStartEditing(KTTextView*) {}

//==============================================================================
// Lifecycle

void KTTextView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTextView, _backgroundColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, KTTextView, _foregroundColor, "KTColor", false);
    KT_RELATIONSHIP_MEMBER(d, KTTextView, _textLayout, "KTParagraphLayout", false);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _editable);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _isSelectable);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _drawsBackground);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _isHorizontallyResizable);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _isVerticallyResizable);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _smartInsertDeleteEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _interpretTabAsKeyboardNavigation);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _textAlignment);
    KT_ATTRIBUTE_MEMBER(d, KTTextView, _margins);
}

void KTTextView::initObject()
{
    KTView::initObject();
    if (!_textLayout) {
        _textLayout = KTNewObject<KTParagraphLayout>();
        _textLayout->init();
    }
    setBackgroundColor(KTColor::createWithRGBValues(1, 1, 1));
    setForegroundColor(KTColor::createWithRGBValues(0, 0, 0));
}

void KTTextView::releaseObjects()
{
    // The timer holds the view without retaining it: it must not outlive it.
    stopBlinking();
    if (_observesDocuments) {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
        _observesDocuments = false;
    }
    KTReleaseAndClear(_textLayout);
    KTReleaseAndClear(_backgroundColor);
    KTReleaseAndClear(_foregroundColor);
    KTReleaseAndClear(_font);
    if (_autoCompleter) {
        _autoCompleter->closeMenuWindow();
        KTReleaseAndClear(_autoCompleter);
    }
    _delegate = nullptr;
    KTView::releaseObjects();
}

void KTTextView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    // An archive is outside input: a view without a usable layout or colours
    // gets the ones a new view has.
    if (!KTCast<KTParagraphLayout>(_textLayout)) {
        KTReleaseAndClear(_textLayout);
        _textLayout = KTNewObject<KTParagraphLayout>();
        _textLayout->init();
    }
    if (!KTCast<KTColor>(_backgroundColor)) {
        _backgroundColor = nullptr;
        setBackgroundColor(KTColor::createWithRGBValues(1, 1, 1));
    }
    if (!KTCast<KTColor>(_foregroundColor)) {
        _foregroundColor = nullptr;
        setForegroundColor(KTColor::createWithRGBValues(0, 0, 0));
    }
    _selectedRange = KTMakeRange(0, 0);
    if (_editable)
        _makeContentMutable();
}

intptr_t KTTextView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "setFont") == 0) {
        setFont(KTGetTypedArgument<KTFont*>("KTFont *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setTextAlignment") == 0) {
        setTextAlignment(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setEditable") == 0) {
        setEditable(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Content

void KTTextView::_makeContentMutable()
{
    KTString* string = _textLayout ? _textLayout->getStringValue() : nullptr;
    if (!_textLayout || (string && string->isMutable()))
        return;
    KTString* mutableString = KTNewObject<KTString>();
    mutableString->appendString(string ? string : KTString::getEmptyString());
    _textLayout->setStringValue(mutableString);
    mutableString->release();
}

void KTTextView::setTextLayout(KTParagraphLayout* layout)
{
    KTAssign(_textLayout, layout);
    if (_editable)
        _makeContentMutable();
    const int length = _textLayout ? _textLayout->getEntireCharacterRange().length : 0;
    if (_selectedRange.length != 0)
        _setSelectedRange(KTMakeRange(0, 0));
    else if (_selectedRange.location > length)
        _setSelectedRange(KTMakeRange(length, 0));
    setNeedsDisplay();
    sizeToFit();
}

KTString* KTTextView::getString() { return _textLayout ? _textLayout->getStringValue() : nullptr; }

void KTTextView::setString(KTString* string)
{
    KTString* current = getString();
    if (current && string && current->isEqualTo(string))
        return;
    KTAssert(_textLayout);
    _textLayout->setStringValue(string);
    if (_editable)
        _makeContentMutable();
    const int length = _textLayout->getEntireCharacterRange().length;
    if (_selectedRange.length != 0)
        _setSelectedRange(KTMakeRange(0, 0));
    else if (_selectedRange.location > length)
        _setSelectedRange(KTMakeRange(length, 0));
    setNeedsDisplay();
    sizeToFit();
}

KTObject* KTTextView::getObjectValue()
{
    KTString* string = getString();
    if (string && string->isMutable())
        return KTString::createWithString(string);
    return string;
}

void KTTextView::setObjectValue(KTObject* value)
{
    if (!value) {
        KTRef<KTString> empty = KTRef<KTString>::adopt(KTNewObject<KTString>());
        setString(empty.get());
    } else if (KTString* string = KTCast<KTString>(value)) {
        setString(KTString::createWithString(string));
    } else {
        KTString* description = value->getObjectDescription();
        setString(description ? description : KTString::getEmptyString());
    }
    sizeToFit();
}

void KTTextView::setFont(KTFont* font)
{
    KTAssert(_textLayout);
    if (font)
        _textLayout->getParagraphFormat()->getDefaultCharacterFormat()->setFont(font);
    KTAssign(_font, font);
    invalidateLayout();
    setNeedsDisplay();
}

void KTTextView::applyForegroundColor()
{
    if (!_textLayout || !_textLayout->getParagraphFormat())
        return;
    if (KTCharacterFormat* format = _textLayout->getParagraphFormat()->getDefaultCharacterFormat())
        format->setTextColor(_foregroundColor);
}

void KTTextView::setForegroundColor(KTColor* color)
{
    KTAssign(_foregroundColor, color);
    if (color)
        applyForegroundColor();
}

void KTTextView::setBackgroundColor(KTColor* color) { KTAssign(_backgroundColor, color); }

void KTTextView::setDrawsBackground(bool flag)
{
    _drawsBackground = flag;
    setNeedsDisplay();
}

void KTTextView::setTextAlignment(int alignment)
{
    KTAssert(_textLayout);
    _textLayout->getParagraphFormat()->setTextAlignment(alignment);
    _textLayout->paragraphFormatDidChange();
    _textAlignment = alignment;
    invalidateLayout();
    setNeedsDisplay();
}

void KTTextView::setEditable(bool flag)
{
    _editable = flag;
    if (flag)
        _makeContentMutable();
}

void KTTextView::setIsFieldEditor(bool flag)
{
    _isFieldEditor = flag;
    if (_textLayout && _textLayout->getParagraphFormat()) {
        _textLayout->getParagraphFormat()->setLineSpacing(2.0f);
        invalidateLayout();
    }
}

void KTTextView::setNotPropagatedChanges(bool flag) { _notPropagatedChanges = flag; }

bool KTTextView::hasNotPropagatedChanges() { return _notPropagatedChanges; }

//==============================================================================
// Selection

void KTTextView::_setSelectedRange(KTRange range)
{
    _cursorVisible = true;
    const KTRange entire = _textLayout ? _textLayout->getEntireCharacterRange() : KTMakeRange(0, 0);
    const int end = entire.location + entire.length;
    KTRange clamped;
    clamped.location = std::min(std::max(range.location, entire.location), end);
    // A negative length would name characters before the start: none.
    clamped.length = std::max(0, range.length);
    if (clamped.location + clamped.length > end)
        clamped.length = end - clamped.location;
    if (clamped.location == _selectedRange.location && clamped.length == _selectedRange.length)
        return;
    _selectedRange = clamped;
    if (clamped.length == 0)
        scrollInsertionPointToVisible();
    // The selected text is drawn in the appearance's selected-text colour
    // unless that is the text colour anyway.
    KTAppearance* appearance = getAppearance();
    KTColor* selectedColor = appearance ? appearance->getSelectedTextColor(KTControlTypeTextField, true) : nullptr;
    if (_textLayout && selectedColor && !(_foregroundColor && _foregroundColor->isEqualTo(selectedColor))) {
        KTCharacterFormat* defaultFormat = _textLayout->getParagraphFormat()->getDefaultCharacterFormat();
        const int length = getString() ? getString()->getLength() : 0;
        _textLayout->setCharacterFormatInRange(defaultFormat, KTMakeRange(0, length));
        if (clamped.length > 0) {
            KTRef<KTCharacterFormat> selected = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
            selected->initWithFont(defaultFormat->getFont());
            selected->setRenderingStyle(defaultFormat->getRenderingStyle());
            selected->setTextColor(selectedColor);
            _textLayout->setCharacterFormatInRange(selected.get(), clamped);
        }
    }
    setNeedsDisplay();
}

void KTTextView::selectAll()
{
    if (!_isSelectable)
        return;
    const int length = getString() ? getString()->getLength() : 0;
    _setSelectedRange(KTMakeRange(0, length));
}

//==============================================================================
// Changes of text

KTRange KTTextView::_replaceRangeWithString(KTRange range, KTString* string)
{
    KTAssert(_textLayout);
    KTAssert(string);
    // Ranges from callers are clamped like selections, so that the layout
    // is never asked to replace characters it does not have.
    const int length = _textLayout->getEntireCharacterRange().length;
    range.location = std::min(std::max(range.location, 0), length);
    range.length = std::min(std::max(range.length, 0), length - range.location);
    if (_delegate) {
        string = _delegate->textViewWillReplaceStringInRangeWithString(this, range, string);
        if (!string)
            return KTMakeRange(range.location, 0);
    }
    KTRef<KTString> keep = KTRef<KTString>::retain(string);
    _notPropagatedChanges = true;
    _textLayout->replaceStringInRangeWithString(range, string);
    _textLayout->invalidateLayoutInCharacterRange(_textLayout->getEntireCharacterRange());
    sizeToFit();
    setNeedsDisplay();
    if (_delegate)
        _delegate->textViewDidReplaceString(this);
    return KTMakeRange(range.location, string->getLength());
}

void KTTextView::handleCharacterInput(unsigned short character)
{
    if (character == kBackspace)
        return;
    KTString* text = KTString::createWithCharacters(&character, 1);
    const KTRange inserted = _replaceRangeWithString(_selectedRange, text);
    _setSelectedRange(KTMakeRange(inserted.location + inserted.length, 0));
}

void KTTextView::insertStringInRange(KTString* string, KTRange range)
{
    _replaceRangeWithString(range, string);
    _setSelectedRange(KTMakeRange(range.location + (string ? string->getLength() : 0), 0));
}

void KTTextView::deleteRange(KTRange range)
{
    _replaceRangeWithString(range, KTString::getEmptyString());
    _setSelectedRange(KTMakeRange(range.location, 0));
}

//==============================================================================
// Keys

bool KTTextView::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTTextInputEvent) {
        _affinityLine = -1;
        KTRef<KTTextView> keep = KTRef<KTTextView>::retain(this);
        if (KTString* text = event->getEnteredString()) {
            KTRef<KTString> characters = KTRef<KTString>::retain(text);
            for (int i = 0; i < characters->getLength(); ++i)
                handleCharacterInput(characters->getCharacterAtIndex(i));
        }
        KTView::handleEvent(event);
        return true;
    }
    return KTView::handleEvent(event);
}

bool KTTextView::handleKeyDown(KTString* enteredString, int keyFlags)
{
    if (!_editable || (keyFlags & KTCommandKeyFlag))
        return false;
    _affinityLine = -1;
    if (_autoCompleter) {
        KTRef<KTTextAutoCompleter> completer = KTRef<KTTextAutoCompleter>::retain(_autoCompleter);
        if (completer->tryCompletionInTextView(this, enteredString ? enteredString : KTString::getEmptyString(), keyFlags))
            return true;
    }
    if (keyFlags & KTFunctionKeyFlag)
        return false;
    KTString* text = getString();
    const int n = text ? text->getLength() : 0;
    const KTRange selection = _selectedRange;
    const int loc = selection.location;
    const int len = selection.length;
    if (keyFlags & KTForwardDeleteKeyFlag) {
        if (len == 0 && loc >= n)
            return true;
        deleteRange(len == 0 ? KTMakeRange(loc, 1) : selection);
        return true;
    }
    if (keyFlags & KTBackspaceKeyFlag) {
        if (len == 0 && loc <= 0)
            return true;
        deleteRange(len == 0 ? KTMakeRange(loc - 1, 1) : selection);
        return true;
    }
    const bool shift = keyFlags & KTShiftKeyFlag;
    const bool option = keyFlags & KTOptionKeyFlag;
    if (keyFlags & KTLeftArrowKeyFlag) {
        if (shift) {
            if (loc > 0) {
                const int start = option ? wordStartBefore(text, loc) : loc - 1;
                _setSelectedRange(KTMakeRange(start, loc + len - start));
            }
        } else if (len > 0)
            _setSelectedRange(KTMakeRange(loc, 0));
        else if (loc > 0)
            _setSelectedRange(KTMakeRange(option ? wordStartBefore(text, loc) : loc - 1, 0));
        return true;
    }
    if (keyFlags & KTRightArrowKeyFlag) {
        if (shift) {
            if (option)
                _setSelectedRange(KTMakeRange(loc, wordEndAfter(text, loc + len) - loc));
            else if (loc + len < n)
                _setSelectedRange(KTMakeRange(loc, len + 1));
        } else if (len > 0)
            _setSelectedRange(KTMakeRange(loc + len, 0));
        else if (loc < n)
            _setSelectedRange(KTMakeRange(option ? wordEndAfter(text, loc) : loc + 1, 0));
        return true;
    }
    if (keyFlags & (KTUpArrowKeyFlag | KTDownArrowKeyFlag)) {
        const bool up = keyFlags & KTUpArrowKeyFlag;
        if (shift) {
            _setSelectedRange(selection);
        } else if (n > 0) {
            validateLayoutAtBoundsWidth();
            const int index = std::min(loc + len, n - 1);
            const _KTRect r = _textLayout->getSelectionRectForCharacterAtIndex(index);
            const _KTPoint point = up ? KTMakePoint(r.x, r.y - r.height) : KTMakePoint(r.x, r.y + r.height + 1);
            const int found = _textLayout->getCursorCharacterIndexForMouseLocation(point);
            _setSelectedRange(KTMakeRange(found != -1 ? found : (up ? 0 : n), 0));
        }
        return true;
    }
    if (enteredString && enteredString->getLength() == 1) {
        const unsigned short c = enteredString->getCharacterAtIndex(0);
        if (_isFieldEditor) {
            if (c == kTab || c == kLineFeed || c == kCarriageReturn || c == kEscape) {
                if (KTTextField* field = getEnclosingTextField()) {
                    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
                    field->_finishEditing(false);
                }
                return true;
            }
        } else if (_interpretTabAsKeyboardNavigation && c == kTab && !option) {
            KTEvent* current = KTEvent::getCurrentEvent();
            const bool backwards = current && (current->getKeyFlags() & KTShiftKeyFlag);
            KTRef<KTTextView> keep = KTRef<KTTextView>::retain(this);
            if (KTView* target = backwards ? getPreviousValidKeyboardNavigationTarget() : getNextValidKeyboardNavigationTarget())
                target->becomeKeyboardNavigationTarget();
            return true;
        }
    }
    KTRootView* root = getRootView();
    if (!root)
        return true;
    if (root->areTextInputEventsEnabled()) {
        root->setTextInputEventRequested(true);
        return true;
    }
    if (enteredString) {
        KTRef<KTString> characters = KTRef<KTString>::retain(enteredString);
        for (int i = 0; i < characters->getLength(); ++i)
            if (characters->getCharacterAtIndex(i) != kBackspace)
                handleCharacterInput(characters->getCharacterAtIndex(i));
    }
    return true;
}

//==============================================================================
// Actions

void KTTextView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name) {
        if (name->isEqualToCString("KTCopy")) {
            performCopy();
            return;
        }
        if (name->isEqualToCString("KTCut")) {
            performCut();
            return;
        }
        if (name->isEqualToCString("KTPaste")) {
            performPaste();
            return;
        }
        if (name->isEqualToCString("KTSelectAll")) {
            selectAll();
            return;
        }
        if (name->isEqualToCString("KTTextViewShowSenderInfoAction")) {
            KTObject* sender = action->getSendingMenuItem();
            if (!sender)
                sender = action->getSendingControl();
            KTString* description = sender ? sender->getObjectDescription() : nullptr;
            setString(description ? description : KTString::getEmptyString());
            return;
        }
    }
    KTView::handleAction(action);
}

bool KTTextView::validateActionName(KTString* name)
{
    if (name) {
        if (name->isEqualToCString("KTCopy"))
            return _selectedRange.length != 0;
        if (name->isEqualToCString("KTCut"))
            return _editable && _selectedRange.length != 0;
        if (name->isEqualToCString("KTPaste"))
            return _editable;
        if (name->isEqualToCString("KTSelectAll"))
            return _isSelectable;
    }
    return KTView::validateActionName(name);
}

//==============================================================================
// The editing life cycle

void KTTextView::setStartEditingCallback(EditingCallback callback) { gStartEditingCallback = callback; }

void KTTextView::setEndEditingCallback(EditingCallback callback) { gEndEditingCallback = callback; }

void KTTextView::setAutoCompleter(KTTextAutoCompleter* completer) { KTAssign(_autoCompleter, completer); }

KTTextAutoCompleter* KTTextView::getAutoCompleter() { return _autoCompleter; }

void KTTextView::startEditingWithEvent(KTEvent* event)
{
    if (!makeFirstResponder())
        return;
    if (_delegate)
        _delegate->textViewWillStartEditing(this);
    _notPropagatedChanges = false;
    if (event)
        handleEvent(event);
    else if (_isFieldEditor)
        _setSelectedRange(KTMakeRange(0, getString() ? getString()->getLength() : 0));
    else
        _setSelectedRange(KTMakeRange(getString() ? getString()->getLength() : 0, 0));
    if (gStartEditingCallback)
        gStartEditingCallback(this);
}

void KTTextView::stopEditing()
{
    if (gEndEditingCallback)
        gEndEditingCallback(this);
    _notPropagatedChanges = false;
    if (_isFieldEditor) {
        if (KTTextField* field = getEnclosingTextField()) {
            KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
            field->_finishEditing(false);
        }
    }
}

bool KTTextView::isEditing() { return _superview && _superview->getSuperview(); }

KTTextField* KTTextView::getEnclosingTextField()
{
    KTView* outer = _superview ? _superview->getSuperview() : nullptr;
    return KTCast<KTTextField>(outer);
}


void KTTextView::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (name && (name->isEqualTo(documentWillSaveName()) || name->isEqualTo(documentWillRevertName()))) {
        if (isEditing() && !_isFieldEditor) {
            if (_delegate)
                _delegate->textViewWillResignFirstResponder(this, nullptr);
            _notPropagatedChanges = false;
        }
        return;
    }
    KTView::handleNotification(notification);
}

//==============================================================================
// Ranges by delimiters

KTRange KTTextView::getCharacterRangeToDelimiterInDirection(KTString* delimiters, KTSearchDirection direction, int index)
{
    if (!delimiters)
        delimiters = KTString::getEmptyString();
    KTString* text = getString();
    const int n = text ? text->getLength() : 0;
    if (n > 0 && index >= n && index > 0)
        index = n - 1;
    index = std::min(std::max(index, 0), n);
    const bool forward = direction == KTSearchForward;
    const int limit = forward ? n : 0;
    if (delimiters->getLength() == 0)
        return forward ? KTMakeRange(index, n - index) : KTMakeRange(0, index);
    for (int position = index;; position += forward ? 1 : -1) {
        if (forward ? position >= limit : position <= limit)
            return forward ? KTMakeRange(index, limit - index) : KTMakeRange(limit, index - limit);
        if (delimiters->containsCharacter(text->getCharacterAtIndex(position)))
            return forward ? KTMakeRange(index, position - index) : KTMakeRange(position + 1, index - (position + 1));
    }
}
