// KTTextField: the framework's single-line text control. It shows its value
// as text drawn by the current appearance and edits it in place with the
// window's field editor, the one text view that the root view lends to the
// field being edited. An optional formatter converts between the text and the
// field's numeric or object value, normalises what was typed, validates it
// and supplies the steps of drag-to-change.
//
//     KTRef<KTTextField> gain = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
//     gain->setFrame(KTMakeRect(10, 10, 80, 22));
//     gain->setFormatter(decibels);
//     gain->setRelativeEditingEnabled(true);    // "50%" halves the value
//     gain->setActionName(KTSTR("setGain"));
//     window->addView(gain.get());
//
// While it edits, the field is the field editor's delegate and forwards the
// delegate's calls to a delegate of its own (the binding layer's). Editing
// ends in _finishEditing, whichever way it ends: Return, line feed, Escape or
// an untaken Tab in the editor, another field taking the editor, the editor
// resigning, the field's stopEditing, removal from the window.
//
// Binary archive (class version 2), after the control's fields: formatter,
// two reserved objects, arrows (objects), drag-and-edit (bool), bordered (bool,
// from version 1), editable (bool, from version 2).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Text/KTTextView.h"

class KTClipView;
class KTColor;
class KTEvent;
class KTFont;
class KTFormatter;
class KTTextAutoCompleter;
class KTTextFieldArrows;

class KTTextField : public KTControl, public KTTextViewDelegate {
    KT_DECLARE_CLASS(KTTextField)
public:
    KTTextField();
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    void encodeWithCoder(KTCoder* coder) override;
    // Fields an older archive lacks keep their defaults.
    void initWithCoder(KTCoder* coder) override;

    //==============================================================================
    // Text and values: the stored text is the control's title.

    // Ignored while a drag changes the value; while editing the editor gets
    // the text, all of it selected. Then validated.
    void setTitle(KTString* title) override;
    // While editing, the field editor's live string.
    KTString* getTitle() override;
    // Through the formatter when there is one; a KTString or KTNumber by
    // exact class; anything else is logged and ignored.
    void setObjectValue(KTObject* value) override;
    KTObject* getObjectValue() override;
    // Through the formatter, else the standard formatter.
    void setIntValue(int value) override;
    int getIntValue() override;
    void setFloatValue(float value) override;
    float getFloatValue() override;
    // Retained.
    void setFormatter(KTFormatter* formatter);
    KTFormatter* getFormatter() const { return _formatter; }
    // Passed to the field editor while editing.
    void setEditable(bool flag);
    bool isEditable() const { return _isEditable; }
    void setBordered(bool flag);
    bool isBordered() const { return _isBordered; }
    // Nil: the appearance's control text colour.
    void setForegroundColor(KTColor* color);
    KTColor* getForegroundColor() const { return _foregroundColor; }
    void setDragAndEditEnabled(bool flag) { _dragAndEditEnabled = flag; }
    bool isDragAndEditEnabled() const { return _dragAndEditEnabled; }
    // A typed value ending in "%" is a percentage of the current value.
    void setRelativeEditingEnabled(bool flag) { _isRelativeEditingEnabled = flag; }
    bool isRelativeEditingEnabled() const { return _isRelativeEditingEnabled; }
    void setSendingActionsWhileTyping(bool flag) { _isSendingActionsWhileTyping = flag; }
    bool isSendingActionsWhileTyping() const { return _isSendingActionsWhileTyping; }
    void setValidatingWhileTyping(bool flag) { _isValidatingWhileTyping = flag; }
    bool isValidatingWhileTyping() const { return _isValidatingWhileTyping; }
    // False: finishing validates first and keeps the stored text when the
    // formatter rejects the typed one.
    void setAccpectingInvalidValuesWhenFinishingEditing(bool flag) { _isAccpectingInvalidValuesWhenFinishingEditing = flag; }
    bool isAccpectingInvalidValuesWhenFinishingEditing() const { return _isAccpectingInvalidValuesWhenFinishingEditing; }
    bool isEditingByDragging() const { return _isEditingByDragging; }
    // The delegate is kept, retained, as the KTObject it also is.
    // Retained; handed to the field editor while the field edits.
    virtual void setAutoCompleter(KTTextAutoCompleter* completer);
    virtual KTTextAutoCompleter* getAutoCompleter();
    virtual void setTextViewDelegate(KTTextViewDelegate* delegate);
    virtual KTTextViewDelegate* getTextViewDelegate();
    // Class-wide: whether the field editor resigns first responder as soon
    // as the user clicks elsewhere (true until changed).
    static void setEditorResignsFirstResponderASAP(bool flag);
    static bool editorResignsFirstResponderASAP();

    //==============================================================================
    // Increments

    // The formatter's (else the standard formatter's) increment of the text
    // becomes the title; none changes nothing.
    void _incrementValueBy(KTString* text, int steps);
    void incrementBy(int steps);

    //==============================================================================
    // Editing

    void startEditing() { startEditingWithEvent(nullptr); }
    virtual void startEditingWithEvent(KTEvent* event);
    virtual void stopEditing();
    bool isEditing() const { return _editor != nullptr; }
    KTTextView* getEditor() const { return _editor; }
    // The text's rectangle inside the field; the rectangle is not used.
    virtual _KTRect _getEditorFrame(_KTRect rect, KTFont* font, int alignment);
    // Shows the formatter's verdict on the title by the invalid mark.
    virtual void validateStringValue();
    // The one end of every editing; sendAlways sends the action even when
    // nothing changed.
    virtual void _finishEditing(bool sendAlways);

    //==============================================================================
    // The field editor's delegate calls

    KTString* textViewWillReplaceStringInRangeWithString(KTTextView* textView, KTRange range, KTString* string) override;
    // A formatter that rejects the text refuses, leaving its reason in the slot.
    bool textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo) override;
    void textViewDidReplaceString(KTTextView* textView) override;
    void textViewWillStartEditing(KTTextView* textView) override;

    //==============================================================================
    // Events, focus and drawing

    // The control's mark (the formatter's reason kept while it is set); the
    // field draws the appearance's mark while it is set.
    bool hasInvalidIndicator() const { return isInvalidIndicatorShown(); }

    // Drags change the value; a click starts editing with all text selected.
    bool handleEvent(KTEvent* event) override;
    // The field's enabled flag.
    bool isKeyboardNavigationEnabled() override;
    // Starts editing and shows it at once.
    bool becomeKeyboardNavigationTarget() override;
    // A field that resigns as soon as it can and has no target of its own
    // (one editing a table cell) leaves Tab to its superview.
    void selectNextKeyboardNavigationTarget() override;
    void selectPreviousKeyboardNavigationTarget() override;
    bool becomesFirstResponderOnMouseDown() override { return true; }
    // The field only passes the focus on to its editor: no focus mark of its own.
    void didBecomeFirstResponder() override {}
    bool willResignFirstResponder() override { return true; }
    // A text field never translates its title.
    void localizeWithLocal(KTLocale* locale, KTString* hint) override { KTView::localizeWithLocal(locale, hint); }
    bool resignsFirstResponderWhenResigningKeyWindow() override { return true; }
    // Finishes any editing first.
    void willRemoveFromRootView() override;
    // Window resigning key, document saves and reverts.
    void handleNotification(KTNotification* notification) override;
    void drawRect(_KTRect rect) override;

private:
    void registerForDocuments();
    void unregisterFromDocuments();
    KTFormatter* getUsedFormatter();

    KTFormatter* _formatter = nullptr;
    bool _dragAndEditEnabled = false;
    bool _isEditingByDragging = false;
    bool _isEditable = true;
    KTObject* _reservedObject1 = nullptr;
    KTObject* _reservedObject2 = nullptr;
    KTObject* _arrows = nullptr;
    KTTextView* _editor = nullptr;
    bool _isBordered = true;
    bool _isSendingActionsWhileTyping = false;
    bool _isValidatingWhileTyping = true;
    bool _isAccpectingInvalidValuesWhenFinishingEditing = true;
    bool _isFinishing = false;
    KTColor* _foregroundColor = nullptr;
    KTObject* _textViewDelegate = nullptr;
    bool _isRelativeEditingEnabled = false;
    KTTextAutoCompleter* _autoCompleter = nullptr;

public:
    //==============================================================================
    // Stepper arrows (KTTextFieldArrows.cpp)

    // Only with a superview and no arrows yet: arrows 13 wide at the field's
    // right edge (a point higher for a small control), the field 15 narrower.
    void _createArrows();
    // Takes the arrows out of the superview, detaches and releases them, and
    // widens the field by 15.
    void _deleteArrows();
    int _getArrowsWidth() const { return 13; }
    int _getArrowsMargin() const { return 2; }
    // Nil without arrows.
    KTTextFieldArrows* getArrows() const;
    // Lets go of the arrows and of the text-view delegate, which hold the
    // field too.
    void responderHierarchyWillBeReleased() override;
};

KTObject* _KTNew_KTTextField();
