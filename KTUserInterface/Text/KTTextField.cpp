// KTTextField: values through the formatter, editing in the window's field
// editor, drag-to-change, the archive and drawing.
#include "KTUserInterface/Text/KTTextField.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cmath>

// Keeps the control's title as the stored text and converts it to and from ints, floats and
// objects through a formatter. For editing it borrows the root view's one field editor:
// startEditingWithEvent copies the stored title into it and places it over the text area, getTitle
// then answers the editor's live string, and _finishEditing takes the editor out, checks and
// normalizes the typed text and stores it. A non-null _editor is what marks the field as editing,
// and title changes, clicks, notifications and drawing branch on it. A vertical drag is a second
// way to change the value, without opening the editor.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTextField, KTControl, KTTextField::setUpClassDescription)

namespace {

// Main thread only.
bool gEditorResignsFirstResponderASAP = true;

// Looked for in the current key-down by _finishEditing, where it makes the typed text be dropped.
constexpr unsigned short kEscapeKey = 27;

// Registering, unregistering and the comparison in handleNotification must use the same names, so
// each is spelled once here.
KTString* fieldDocumentWillSaveName() { return KTSTR("KTDocumentWillSaveNotification"); }
KTString* fieldDocumentWillRevertName() { return KTSTR("KTDocumentWillRevertNotification"); }

} // namespace

//==============================================================================
// Lifecycle

KTTextField::KTTextField()
{
    _controlType = KTControlTypeTextField;
}

void KTTextField::setUpClassDescription(KTClassDescription* d)
{
    // encodeWithCoder writes the border flag from version 1 and the editable flag from version 2.
    // A further archived field needs a higher number here and a guarded line at the end of both
    // coder methods.
    d->setVersion(2);
    KT_RELATIONSHIP_MEMBER(d, KTTextField, _formatter, "KTFormatter", false);
    KT_RELATIONSHIP_MEMBER(d, KTTextField, _foregroundColor, "KTColor", false);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _dragAndEditEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _isBordered);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _isEditable);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _isSendingActionsWhileTyping);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _isValidatingWhileTyping);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _isAccpectingInvalidValuesWhenFinishingEditing);
    KT_ATTRIBUTE_MEMBER(d, KTTextField, _isRelativeEditingEnabled);
    KT_RELATIONSHIP_MEMBER(d, KTTextField, _autoCompleter, "KTTextAutoCompleter", false);
    KTRelationship* delegate = KT_RELATIONSHIP_MEMBER(d, KTTextField, _textViewDelegate, "KTObject", false);
    // The description says the field does not own its delegate, yet the pointer itself is set with
    // KTAssign and released in releaseObjects.
    delegate->setSourceOwnsDestination(false);
    d->addActionName(KTSTR("KTCut"));
    d->addActionName(KTSTR("KTCopy"));
    d->addActionName(KTSTR("KTPaste"));
}

void KTTextField::initObject()
{
    KTControl::initObject();
    // The base setter is enough here: there is no editor to update and no formatter to ask yet. A
    // new field thus starts with an empty title, not a null one.
    KTControl::setTitle(KTString::getEmptyString());
}

void KTTextField::releaseObjects()
{
    // Editing registers the field as an observer and _finishEditing unregisters it. A field
    // released in the middle of editing has not been through that, so it is taken out here before
    // its members go.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    if (_editor) {
        // The editor is shared through the root view, so another client may be its delegate by
        // now; only the field's own entry is cleared.
        if (_editor->getTextViewDelegate() == this)
            _editor->setTextViewDelegate(nullptr);
        KTReleaseAndClear(_editor);
    }
    KTReleaseAndClear(_foregroundColor);
    KTReleaseAndClear(_formatter);
    KTReleaseAndClear(_reservedObject1);
    KTReleaseAndClear(_reservedObject2);
    KTReleaseAndClear(_arrows);
    KTReleaseAndClear(_autoCompleter);
    KTReleaseAndClear(_textViewDelegate);
    KTControl::releaseObjects();
}

// The order of these writes is the archive format, and initWithCoder must read in the same order.
// The reserved objects hold their places in it. The foreground color, the completer, the delegate
// and the typing flags are not archived.
void KTTextField::encodeWithCoder(KTCoder* coder)
{
    KTControl::encodeWithCoder(coder);
    coder->encodeObject(_formatter);
    coder->encodeObject(_reservedObject1);
    coder->encodeObject(_reservedObject2);
    coder->encodeObject(_arrows);
    coder->encodeBool(_dragAndEditEnabled);
    // The class's version says which fields the archive has.
    const int version = getClassDescriptionOfClass()->getVersion();
    if (version >= 1)
        coder->encodeBool(_isBordered);
    if (version >= 2)
        coder->encodeBool(_isEditable);
}

void KTTextField::initWithCoder(KTCoder* coder)
{
    KTControl::initWithCoder(coder);
    KTReleaseAndClear(_formatter);
    // The reserved objects stay null after decoding, so archiving the field again writes null into
    // their two places.
    KTReleaseAndClear(_reservedObject1);
    KTReleaseAndClear(_reservedObject2);
    KTReleaseAndClear(_arrows);
    // A formatter slot holding anything else is a damaged archive: no formatter.
    KTAssign(_formatter, KTCast<KTFormatter>(coder->decodeObject()));
    // The two reserved objects mean nothing: what a file holds there is read
    // past and let go (held, it could be the field itself).
    coder->decodeObject();
    coder->decodeObject();
    KTAssign(_arrows, KTCast<KTView>(coder->decodeObject()));
    _dragAndEditEnabled = coder->decodeBool();
    // An archive names the classes of its objects only: a subclass's archive
    // has no version of this class, and its fields are those of the version
    // this code writes.
    const int version = isMemberOfClassWithName(KTSTR("KTTextField")) ? coder->getVersionForClassname(KTSTR("KTTextField"))
                                                                        : getClassDescriptionOfClass()->getVersion();
    // An archive of version 0 leaves both flags as they were before decoding, version 1 sets only
    // the border, and version 2 sets both.
    if (version >= 1)
        _isBordered = coder->decodeBool();
    if (version >= 2)
        _isEditable = coder->decodeBool();
}

//==============================================================================
// Text and values

KTFormatter* KTTextField::getUsedFormatter() { return _formatter ? _formatter : KTString::getStandardFormatter(); }

// Updates the editor, if there is one, as well as the stored title, then validates what getTitle
// answers.
void KTTextField::setTitle(KTString* title)
{
    // Titles set from outside during a drag are ignored, for instance by an action's target that
    // writes the value back. The drag loop lowers the flag around its own changes.
    if (_isEditingByDragging)
        return;
    if (_editor) {
        // The editor gets a string of its own, because typing changes it; the caller's string must
        // not change with it. A null title becomes an empty string.
        KTRef<KTString> copy = KTRef<KTString>::adopt(KTNewObject<KTString>());
        if (title)
            copy->appendString(title);
        _editor->setString(copy.get());
        _editor->selectAll();
    }
    // Storing at once, even while editing, means that a later Escape falls back to this title and
    // not to the one the editing began with.
    KTControl::setTitle(title);
    validateStringValue();
}

// While editing this is the editor's live string, neither stored nor validated yet, and it changes
// as the user types; keep an immutable copy to hold on to a value. KTControl::getTitle answers the
// stored text in both states.
KTString* KTTextField::getTitle()
{
    if (_editor && _editor->getString())
        return _editor->getString();
    return KTControl::getTitle();
}

void KTTextField::setObjectValue(KTObject* value)
{
    if (!value) {
        setStringValue(KTString::getEmptyString());
        return;
    }
    // With a formatter, a value of whatever class is left to it. Without one only the two classes
    // tested below are taken; anything else is logged and the title stays as it is.
    if (_formatter) {
        setTitle(_formatter->getStringValueForObjectValue(value));
        return;
    }
    if (value->isMemberOfClassWithName(KTSTR("KTString"))) {
        setStringValue(static_cast<KTString*>(value));
        return;
    }
    if (value->isMemberOfClassWithName(KTSTR("KTNumber"))) {
        setFloatValue(static_cast<KTNumber*>(value)->getFloatValue());
        return;
    }
    KTString* description = value->getObjectDescription();
    KTLog("TextField: Cannot set value '%s'", description ? description->getCString() : "");
}

KTObject* KTTextField::getObjectValue()
{
    KTString* text = getStringValue();
    if (_formatter)
        return _formatter->getObjectValueForStringValue(text);
    // Empty text answers null, the counterpart of setObjectValue, which turns null into the empty
    // string. With a formatter, the formatter decides what empty text means.
    if (!text || text->getLength() == 0)
        return nullptr;
    // An immutable string, so the answer does not change under the caller while the user goes on
    // typing.
    return text->getImmutableString();
}

// No number is stored: the setters write text and the getters parse it again, so precision is what
// the formatter's text keeps. With a formatter that writes two decimals, 1.239 becomes "1.24" and
// getFloatValue answers 1.24. While editing, the getters parse the unfinished text.
void KTTextField::setIntValue(int value) { setTitle(getUsedFormatter()->getStringForIntValue(value)); }

int KTTextField::getIntValue() { return getUsedFormatter()->getIntValueForString(getTitle()); }

void KTTextField::setFloatValue(float value) { setTitle(getUsedFormatter()->getStringForFloatValue(value)); }

float KTTextField::getFloatValue() { return getUsedFormatter()->getFloatValueForString(getTitle()); }

// The present title is neither reformatted nor validated here; the new formatter first acts when a
// value is set or read or an editing ends.
void KTTextField::setFormatter(KTFormatter* formatter) { KTAssign(_formatter, formatter); }

void KTTextField::setEditable(bool flag)
{
    _isEditable = flag;
    if (_editor)
        _editor->setEditable(flag);
}

void KTTextField::setBordered(bool flag)
{
    _isBordered = flag;
    setNeedsDisplay();
}

void KTTextField::setForegroundColor(KTColor* color)
{
    if (_editor) {
        KTAppearance* appearance = getAppearance();
        // A null color falls back to the appearance's text color. Without an appearance either,
        // the editor keeps the color it has.
        KTColor* shown = color ? color : appearance ? appearance->getControlTextColor(KTControlTypeTextField, true, false) : nullptr;
        if (shown)
            _editor->setForegroundColor(shown);
    }
    KTAssign(_foregroundColor, color);
    setNeedsDisplay();
}

void KTTextField::setTextViewDelegate(KTTextViewDelegate* delegate)
{
    // The delegate interface is no KTObject itself, so the pointer is cast across to be retained.
    // A delegate that does not also derive from KTObject ends up as null, that is, as no delegate.
    KTAssign(_textViewDelegate, dynamic_cast<KTObject*>(delegate));
}

KTTextViewDelegate* KTTextField::getTextViewDelegate() { return dynamic_cast<KTTextViewDelegate*>(_textViewDelegate); }

void KTTextField::setEditorResignsFirstResponderASAP(bool flag) { gEditorResignsFirstResponderASAP = flag; }

bool KTTextField::editorResignsFirstResponderASAP() { return gEditorResignsFirstResponderASAP; }

// Only sets or clears the mark; rejected text is left in place. While editing it judges the live
// text, since it asks getTitle.
void KTTextField::validateStringValue()
{
    if (_formatter) {
        KTDictionary* errorInfo = nullptr;
        if (!_formatter->validateString(getTitle(), &errorInfo)) {
            setInvalidIndicator(true, errorInfo);
            return;
        }
    }
    setInvalidIndicator(false, nullptr);
}

//==============================================================================
// Increments

void KTTextField::_incrementValueBy(KTString* text, int steps)
{
    // The text is often the stored title itself, which setTitle replaces, so it is held until the
    // end. A null answer from the formatter leaves the title alone.
    KTRef<KTString> keep = KTRef<KTString>::retain(text);
    if (KTString* incremented = getUsedFormatter()->getIncrementedValueForString(text, steps))
        setTitle(incremented);
}

void KTTextField::incrementBy(int steps)
{
    // Steps count from the stored title, not from what is being typed: with 5 stored and 9 typed,
    // one step asks the formatter to increment 5.
    _incrementValueBy(KTControl::getTitle(), steps);
    KTString* shown = getTitle();
    if (shown != KTControl::getTitle())
        KTControl::setTitle(shown);
}

//==============================================================================
// Editing

void KTTextField::registerForDocuments()
{
    // The field observes documents only between startEditingWithEvent and _finishEditing, as only
    // then does it hold text that is not stored yet.
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, fieldDocumentWillSaveName(), nullptr);
    center->registerObserver(this, fieldDocumentWillRevertName(), nullptr);
}

void KTTextField::unregisterFromDocuments()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->unregisterObserver(this, fieldDocumentWillSaveName(), nullptr);
    center->unregisterObserver(this, fieldDocumentWillRevertName(), nullptr);
}

void KTTextField::startEditingWithEvent(KTEvent* event)
{
    KTRootView* root = getRootView();
    if (!root)
        return;
    // Stopping another client's editing can send that client's action, and arbitrary code there
    // might release this field.
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
    KTTextView* editor = root->getFieldEditor();
    // There is one editor per root view, so its present client has to finish before the string and
    // delegate are replaced below.
    if (editor->isEditing() && editor->getTextViewDelegate() != this)
        editor->stopEditing();
    if (_editor)
        return;
    registerForDocuments();
    KTAssign(_editor, editor);
    KTAppearance* appearance = getAppearance();
    int alignment = _textAlignment;
    // 255 stands for an alignment that was not set, and the appearance's default is taken, or 0
    // without an appearance.
    if (alignment == 255)
        alignment = appearance ? appearance->getDefaultTextAlignment(getControlType()) : 0;
    KTFont* font = _font;
    if (!font)
        font = appearance ? appearance->getSystemFont() : KTFont::getSystemFont();
    editor->setFont(font);
    editor->setBackgroundColor(KTColor::createWithRGBValues(0.7f, 1.0f, 0.7f));
    if (KTColor* text = appearance ? appearance->getControlTextColor(KTControlTypeTextField, true, false) : nullptr)
        editor->setForegroundColor(text);
    // Comes after the appearance's color so that the field's own color wins.
    if (_foregroundColor)
        editor->setForegroundColor(_foregroundColor);
    editor->setDrawsBackground(false);
    // The editor gets only the low four bits, 0x21 giving 1, while the whole value goes to
    // _getEditorFrame.
    editor->setTextAlignment(alignment & 0xF);
    // Typing works on a copy. The stored title stays untouched, so _finishEditing can compare
    // against it and Escape can return to it.
    KTRef<KTString> text = KTRef<KTString>::adopt(KTNewObject<KTString>());
    if (KTString* title = KTControl::getTitle())
        text->appendString(title);
    editor->setString(text.get());
    editor->setHorizontalMargin(0);
    editor->setVerticalMargin(0);
    editor->setEditable(_isEditable);
    editor->setTextViewDelegate(this);
    // No member points to the clip view: it lives as a subview, and _finishEditing finds it as the
    // editor's superview.
    KTRef<KTClipView> clipView = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    clipView->setEnclosingFrame(_getEditorFrame(getBounds(), font, alignment));
    clipView->setDocumentView(editor);
    addSubview(clipView.get());
    editor->sizeToFit();
    editor->setResignsFirstResponderASAP(gEditorResignsFirstResponderASAP);
    editor->startEditingWithEvent(event);
    editor->setAutoCompleter(getAutoCompleter());
}

void KTTextField::setAutoCompleter(KTTextAutoCompleter* completer) { KTAssign(_autoCompleter, completer); }

KTTextAutoCompleter* KTTextField::getAutoCompleter() { return _autoCompleter; }

_KTRect KTTextField::_getEditorFrame(_KTRect, KTFont* font, int alignment)
{
    const _KTRect bounds = getBounds();
    KTAppearance* appearance = getAppearance();
    if (!appearance)
        return bounds;
    const _KTRect content = appearance->getControlContentRect(getControlType(), bounds);
    const _KTRect text = appearance->getControlTextRect(getControlType(), content, font, alignment);
    if (_isBordered)
        return text;
    // Without a border the text may use the full width, but keeps its vertical place. For bounds
    // 0, 0, 100, 20 and a text rectangle 4, 3, 92, 14 the frame is 0, 3, 100, 14.
    return KTMakeRect(bounds.x, text.y, bounds.width, text.height);
}

void KTTextField::stopEditing()
{
    if (!_editor)
        return;
    // The editor closes its completer's list when it resigns, but by then
    // the completer is taken away: the list must not outlive the editing.
    if (KTTextAutoCompleter* completer = _editor->getAutoCompleter())
        completer->closeMenuWindow();
    // The next client of the shared editor must not inherit this field's completer.
    _editor->setAutoCompleter(nullptr);
    _finishEditing(false);
}

// Takes the editor out and commits its text. A changed text sends the action in any case;
// sendAlways also sends it when the text is unchanged, rejected or dropped by Escape.
void KTTextField::_finishEditing(bool sendAlways)
{
    // Taking the editor out and sending actions can lead back here; the nested call does nothing.
    if (_isFinishing)
        return;
    unregisterFromDocuments();
    KTEvent* event = KTEvent::getCurrentEvent();
    KTRef<KTEvent> keepEvent = KTRef<KTEvent>::retain(event);
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
    _isFinishing = true;
    // Declared after keep and so destroyed before it: the flag is cleared on every return while
    // the field is still held.
    struct EndFinishing {
        bool& flag;
        ~EndFinishing() { flag = false; }
    } endFinishing{_isFinishing};
    sendAlways = sendAlways || resignsFirstResponderASAP();
    // The editor's live string changes with its next use: the typed text is
    // copied before the editor goes.
    KTString* typed = getTitle();
    KTRef<KTString> text = KTRef<KTString>::retain(typed ? typed->getImmutableString() : nullptr);
    // A field that is not editing (the stepper arrows finish after stopping)
    // has no editor to take out.
    if (_editor) {
        KTRef<KTTextView> editor = KTRef<KTTextView>::retain(_editor);
        if (KTClipView* clipView = KTCast<KTClipView>(editor->getSuperview())) {
            KTRef<KTClipView> keepClip = KTRef<KTClipView>::retain(clipView);
            // The clip view was made for this one editing, whereas the editor will be used again,
            // so the two are parted before the clip view goes.
            clipView->setDocumentView(nullptr);
            clipView->removeFromSuperview();
        }
        if (editor->getTextViewDelegate() == this)
            editor->setTextViewDelegate(nullptr);
        // From here on getTitle answers the stored title, because _editor is null.
        KTReleaseAndClear(_editor);
        setNeedsDisplay();
    }
    // Escape drops the typed text.
    if (event && event->getEventType() == KTKeyDownEvent && event->getEnteredString()
        && event->getEnteredString()->containsCharacter(kEscapeKey)) {
        if (sendAlways)
            sendAction();
        setNeedsDisplay();
        return;
    }
    const bool relative = _isRelativeEditingEnabled && text && text->hasSuffix(KTSTR("%"));
    if (!_isAccpectingInvalidValuesWhenFinishingEditing) {
        if (relative) {
            KTLog("isAccpectingInvalidValuesWhenFinishingEditing() == NO and isRelativeEditingEnabled() == YES is not implemented");
        } else if (_formatter) {
            KTDictionary* errorInfo = nullptr;
            if (!_formatter->validateString(text.get(), &errorInfo)) {
                // The stored text stays and the mark shows why: committing the
                // rejected text would report a failure as a success.
                setInvalidIndicator(true, errorInfo);
                if (sendAlways)
                    sendAction();
                setNeedsDisplay();
                return;
            }
        }
    }
    if (_formatter && text) {
        if (relative) {
            // The percentage is taken of the stored value: with 200 stored, "15%" gives 15 / 100 *
            // 200 = 30, which the formatter then writes. Without a formatter the text is kept as
            // typed.
            const float base = _formatter->getFloatValueForString(KTControl::getTitle());
            const float value = text->getFloatValue() / 100.0f * base;
            text = KTRef<KTString>::retain(_formatter->getStringForFloatValue(value));
        } else {
            // Brings the text into the formatter's own form before the comparison below. If "5.00"
            // is stored and the formatter writes two decimals, typing "5" yields "5.00" and counts
            // as no change.
            text = KTRef<KTString>::retain(_formatter->getStringForStringValue(text.get()));
        }
    }
    KTString* stored = KTControl::getTitle();
    if (text && stored && text->isEqualTo(stored)) {
        if (sendAlways)
            sendAction();
        return;
    }
    // The base setter is used since the text has been dealt with above and setTitle would validate
    // it again. A null text is stored as an empty string.
    KTControl::setTitle(text ? text->getImmutableString() : KTString::getEmptyString());
    setInvalidIndicator(false, nullptr);
    // Sent last, so that the target reads the new title.
    sendAction();
}

//==============================================================================
// The field editor's delegate calls

KTString* KTTextField::textViewWillReplaceStringInRangeWithString(KTTextView* textView, KTRange range, KTString* string)
{
    if (KTTextViewDelegate* delegate = getTextViewDelegate())
        return delegate->textViewWillReplaceStringInRangeWithString(textView, range, string);
    return string;
}

bool KTTextField::textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo)
{
    // The formatter comes first, so the delegate is asked only about text that the formatter
    // accepts. Answering false refuses to let the editor resign, and errorInfo, which may be null,
    // receives the reason.
    if (_formatter) {
        KTDictionary* reason = nullptr;
        if (!_formatter->validateString(getTitle(), &reason)) {
            if (errorInfo)
                *errorInfo = reason;
            return false;
        }
    }
    if (KTTextViewDelegate* delegate = getTextViewDelegate())
        return delegate->textViewWillResignFirstResponder(textView, errorInfo);
    return true;
}

void KTTextField::textViewWillStartEditing(KTTextView* textView)
{
    if (KTTextViewDelegate* delegate = getTextViewDelegate())
        delegate->textViewWillStartEditing(textView);
}

void KTTextField::textViewDidReplaceString(KTTextView* textView)
{
    // The delegate, the observers and the action's target all run foreign code below, which may
    // let go of the field.
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
    if (KTTextViewDelegate* delegate = getTextViewDelegate())
        delegate->textViewDidReplaceString(textView);
    // Done before the notification and the action, so that both find the invalid mark up to date.
    if (_isValidatingWhileTyping && _formatter)
        validateStringValue();
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(textView, KTSTR("fieldEditor"), nullptr);
    KTNotificationCenter::getDefaultCenter()->postNotification(
        KTSTR("KTTextFieldFieldEditorDidReplaceStringNotification"), this, info, KTPostNow);
    // The typed text is not stored at this point; a target reads it through getTitle.
    // _finishEditing sends the action again when it commits the change.
    if (_isSendingActionsWhileTyping)
        sendAction();
}

//==============================================================================
// Events and focus

bool KTTextField::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTControl::handleEvent(event);
    // A disabled field still consumes the click.
    if (!isEnabled())
        return true;
    // In a field with dragging enabled a single click belongs to the drag, so opening the editor
    // with the mouse takes a further click, whose count is no longer 1.
    if (_isEditable && _dragAndEditEnabled && event->getClickCount() == 1) {
        KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
        _isEditingByDragging = true;
        const float startY = transformPointFromScreen(event->getMouseLocation()).y;
        // Every move counts from this text and not from the last value, so rounding does not add
        // up and moving back to the start asks for 0 steps.
        KTRef<KTString> startText = KTRef<KTString>::retain(KTControl::getTitle());
        bool dragged = false;
        // A source that runs dry ends the drag as a mouse-up would.
        for (KTEvent* next = getNextEvent(); next && next->getEventType() != KTMouseUpEvent; next = getNextEvent()) {
            // Other events that arrive during the drag are taken from the queue and dropped.
            if (next->getEventType() != KTMouseMovedEvent)
                continue;
            dragged = true;
            const float y = transformPointFromScreen(next->getMouseLocation()).y;
            // Lowered just for the field's own setTitle, and raised again before the action is
            // sent, so a target cannot overwrite the value being dragged.
            _isEditingByDragging = false;
            // One step per whole unit of distance, cut toward zero: from 100 to 92.4 is 7 steps,
            // from 100 to 103.5 is -3.
            _incrementValueBy(startText.get(), int(std::trunc(startY - y)));
            _isEditingByDragging = true;
            setNeedsDisplay();
            if (isContinuouslySendingActions())
                sendAction();
        }
        _isEditingByDragging = false;
        // A click without movement changes nothing and sends nothing. After a drag the final
        // action is sent even if each move already sent one.
        if (dragged)
            sendAction();
        return true;
    }
    KTAppearance* appearance = getAppearance();
    if (getRootView() && appearance) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        if (KTPointInRect(point, appearance->getControlContentRect(KTControlTypeTextField, getBounds()))) {
            if (_editor)
                return true;
            // Editing starts only if the field is accepted as first responder; the click is
            // consumed either way.
            if (makeFirstResponder())
                startEditingWithEvent(nullptr);
            return true;
        }
    }
    return KTControl::handleEvent(event);
}

bool KTTextField::isKeyboardNavigationEnabled() { return isEnabled(); }

bool KTTextField::becomeKeyboardNavigationTarget()
{
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
    const bool became = KTControl::becomeKeyboardNavigationTarget();
    if (getRootView()) {
        // Keyboard navigation into the field opens the editor just as a click does.
        startEditing();
        setNeedsDisplay();
        displayIfNeeded();
    }
    return became;
}

void KTTextField::selectNextKeyboardNavigationTarget()
{
    // A field without a next target of its own hands the step to its superview, but only if it
    // resigns as soon as possible. The method for the previous target mirrors this.
    if (resignsFirstResponderASAP() && !getNextKeyboardNavigationTarget() && getSuperview())
        getSuperview()->selectNextKeyboardNavigationTarget();
    else
        KTControl::selectNextKeyboardNavigationTarget();
}

void KTTextField::selectPreviousKeyboardNavigationTarget()
{
    if (resignsFirstResponderASAP() && !getPreviousKeyboardNavigationTarget() && getSuperview())
        getSuperview()->selectPreviousKeyboardNavigationTarget();
    else
        KTControl::selectPreviousKeyboardNavigationTarget();
}

void KTTextField::willRemoveFromRootView()
{
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
    // Commits the typed text while the field is still in the root view; otherwise the shared
    // editor would leave the view tree inside this field's clip view.
    _finishEditing(false);
    _deleteArrows();
    KTControl::willRemoveFromRootView();
}

void KTTextField::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    // Not registered for: the field editor already ends the editing when its
    // window resigns key (it resigns first responder), and a field that kept
    // its editor there holds a value it refused to give up, which this would
    // force through.
    if (name && name->isEqualToCString("KTWindowDidResignKeyNotification")) {
        if (_editor)
            stopEditing();
        return;
    }
    if (name && (name->isEqualTo(fieldDocumentWillSaveName()) || name->isEqualTo(fieldDocumentWillRevertName()))) {
        if (_editor) {
            KTRef<KTTextField> keep = KTRef<KTTextField>::retain(this);
            // Commits the typed text before the document is saved or reverted, then opens the
            // editor again. The action sent on the way may have removed the field, hence the test
            // for a superview.
            stopEditing();
            if (getSuperview())
                startEditing();
        }
        return;
    }
    KTControl::handleNotification(notification);
}

//==============================================================================
// Drawing

void KTTextField::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const bool focused = _editor && isKeyboardNavigationEnabled();
    if (_isBordered)
        appearance->drawControlBackground(context, getControlType(), getBounds(), 8, 0, isEnabled() && _isEditable, false, focused);
    // While editing, the editor shows the text itself; drawing the title as well would show it
    // twice.
    if (!_editor) {
        if (_foregroundColor)
            appearance->setControlTextColor(_foregroundColor);
        appearance->drawControlText(context, getControlType(), getBounds(), getTitle(), _font, _textAlignment, isEnabled(),
            false, focused);
        // The color is state of the appearance, which other controls draw with too, so it is reset
        // after this one text.
        appearance->setControlTextColor(nullptr);
    }
    // Drawn last, over the background and the text.
    if (hasInvalidIndicator())
        appearance->drawInvalidIndicator(context, getControlType(), getBounds());
}
