// KTTextView: the framework's editable text view. It shows one paragraph
// layout and lets the user select, type, delete, cut, copy and paste. It serves
// as a multi-line text area (usually the document view of a scroll view), as
// read-only selectable text, and, once per window, as the single-line field
// editor that the root view lends to the text field being edited.
//
//     KTRef<KTTextView> notes = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
//     notes->setFrame(KTMakeRect(0, 0, 200, 80));
//     notes->setEditable(true);
//     notes->setSelectable(true);
//     notes->setString(KTSTR("Bow pressure"));
//     notes->setSelectedRange(KTMakeRange(0, 3));     // clamped to the text
//
// Every change of text goes through one place (_replaceRangeWithString), which
// asks the delegate first, then sizes the view to its text; every change of
// the selection goes through _setSelectedRange, which clamps the range and
// restarts the insertion point's blink. Editing keys and the editing life
// cycle are in KTTextView.cpp; layout, drawing, blinking, mouse selection and
// focus in KTTextViewDisplay.cpp.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTAction;
class KTColor;
class KTDictionary;
class KTEvent;
class KTFont;
class KTMenu;
class KTParagraphLayout;
class KTStorage;
class KTTextField;
class KTTextView;
class KTTextAutoCompleter;
class KTTimer;

// What a text view asks of its delegate (text fields, the binding layer's
// associations). Every operation has a default that lets the change happen.
class KTTextViewDelegate {
public:
    virtual ~KTTextViewDelegate() = default;
    // Before every change of text: the string to insert instead (the same
    // one, another one, or nil to refuse the change).
    virtual KTString* textViewWillReplaceStringInRangeWithString(KTTextView* textView, KTRange range, KTString* string);
    // When the view is about to lose first-responder status, and (with no
    // slot) before a document is saved or reverted. False keeps the view first
    // responder and may leave a dictionary saying why in the slot.
    virtual bool textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo);
    // After every change of text.
    virtual void textViewDidReplaceString(KTTextView* textView);
    // At the start of startEditingWithEvent.
    virtual void textViewWillStartEditing(KTTextView* textView);
};

// Direction of a delimiter scan.
using KTSearchDirection = int;
enum : int { KTSearchForward = 0, KTSearchBackward = 1 };

class KTTextView : public KTView {
    KT_DECLARE_CLASS(KTTextView)
public:
    using EditingCallback = void (*)(KTTextView* textView);

    void initObject() override;
    void releaseObjects() override;
    // An editable decoded view gets a mutable text again.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    static void setUpClassDescription(KTClassDescription* d);
    // "setFont" (one "KTFont *"), "setTextAlignment" ("int"), "setEditable"
    // ("bool"); other names go to KTView.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // Content

    KTParagraphLayout* getTextLayout() const { return _textLayout; }
    // Retained; then as the tail of setString.
    void setTextLayout(KTParagraphLayout* layout);
    // The layout's string itself (mutable while the view is editable).
    KTString* getString();
    // Nothing at all for a string equal to the current one; otherwise the
    // layout takes it, a selection collapses to {0, 0}, an insertion point
    // past the new end moves to the end, and the view redisplays and sizes
    // itself to fit.
    void setString(KTString* string);
    // A copy of a mutable string, else the string.
    KTObject* getObjectValue();
    // Nil: an empty string; a string: a copy; anything else: its description.
    void setObjectValue(KTObject* value);
    void setFont(KTFont* font);
    KTFont* getFont() const { return _font; }
    void setForegroundColor(KTColor* color);
    KTColor* getForegroundColor() const { return _foregroundColor; }
    void setBackgroundColor(KTColor* color);
    KTColor* getBackgroundColor() const { return _backgroundColor; }
    void setDrawsBackground(bool flag);
    bool drawsBackground() const { return _drawsBackground; }
    // 0 left, 1 right, 2 centred.
    void setTextAlignment(int alignment);
    int getTextAlignment() const { return _textAlignment; }
    void setEditable(bool flag);
    bool isEditable() const { return _editable; }
    void setSelectable(bool flag) { _isSelectable = flag; }
    bool isSelectable() const { return _isSelectable; }
    // Also sets the paragraph's line spacing to 2, whatever the flag.
    void setIsFieldEditor(bool flag);
    bool isFieldEditor() const { return _isFieldEditor; }
    void setHorizontallyResizable(bool flag) { _isHorizontallyResizable = flag; }
    bool isHorizontallyResizable() const { return _isHorizontallyResizable; }
    void setVerticallyResizable(bool flag) { _isVerticallyResizable = flag; }
    bool isVerticallyResizable() const { return _isVerticallyResizable; }
    void setSmartInsertDeleteEnabled(bool flag) { _smartInsertDeleteEnabled = flag; }
    bool isSmartInsertDeleteEnabled() const { return _smartInsertDeleteEnabled; }
    void setInterpretTabAsKeyboardNavigation(bool flag) { _interpretTabAsKeyboardNavigation = flag; }
    bool interpretsTabAsKeyboardNavigation() const { return _interpretTabAsKeyboardNavigation; }
    // Not retained.
    void setTextViewDelegate(KTTextViewDelegate* delegate) { _delegate = delegate; }
    KTTextViewDelegate* getTextViewDelegate() const { return _delegate; }
    // Retained; offered every key before the view handles it.
    virtual void setAutoCompleter(KTTextAutoCompleter* completer);
    virtual KTTextAutoCompleter* getAutoCompleter();
    // Typed text that has not reached the model yet.
    virtual void setNotPropagatedChanges(bool flag);
    bool hasNotPropagatedChanges() override;
    // Smart insert and delete are not implemented: the input comes back.
    KTRange getSmartDeleteRangeForProposedRange(KTRange range) { return range; }
    KTRange getSmartInsertRangeForProposedRange(KTString*, KTRange range) { return range; }
    KTString* getSmartInsertStringForProposedRange(KTString* string, KTRange) { return string; }
    static bool charcaterIndicatesNewParagraph(unsigned short character) { return character == 10 || character == 13; }
    static bool charcaterIndicatesTabulator(unsigned short character) { return character == 9; }

    //==============================================================================
    // Selection: ranges outside the text are clamped, never refused.

    KTRange getSelectedRange() const { return _selectedRange; }
    void setSelectedRange(KTRange range) { _setSelectedRange(range); }
    // Colours the selected text, scrolls an insertion point into view and
    // restarts the blink in its visible phase.
    void _setSelectedRange(KTRange range);
    // {0, length} when selectable.
    virtual void selectAll();

    //==============================================================================
    // Editing

    // Replaces the selection by the character; the insertion point goes after
    // what the delegate let through. Backspace (8) does nothing.
    void handleCharacterInput(unsigned short character);
    // The insertion point goes after the string given, whatever the delegate did.
    void insertStringInRange(KTString* string, KTRange range);
    void deleteRange(KTRange range);
    // The one path of every change of text. Answers {location, inserted
    // length}; {location, 0} when the delegate refused. Raises the assertion
    // "_textLayout" or "string" when either is missing.
    KTRange _replaceRangeWithString(KTRange range, KTString* string);
    // Arrows, deletes and typed characters; see KTTextView.cpp.
    bool handleKeyDown(KTString* enteredString, int keyFlags) override;
    // Text-input events insert their text; then KTView's handling.
    bool handleEvent(KTEvent* event) override;

    //==============================================================================
    // The general pasteboard ("KTStringPboardType")

    // The selected text, when there is any.
    virtual void performCopy();
    // Copies; deletes only when editable.
    virtual void performCut();
    // Replaces the selection by the pasteboard's text when editable.
    virtual void performPaste();

    //==============================================================================
    // Actions: "KTCopy", "KTCut", "KTPaste", "KTSelectAll" and
    // "KTTextViewShowSenderInfoAction"; the rest go to KTView.

    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    //==============================================================================
    // The editing life cycle

    // Becomes first responder (nothing more when refused), tells the delegate,
    // then places the insertion point: by the event when there is one, else a
    // field editor selects all and any other view goes to the end.
    virtual void startEditingWithEvent(KTEvent* event);
    // A field editor inside a text field makes that field finish.
    virtual void stopEditing();
    // Installed two levels deep (for the field editor: in a clip view inside a field).
    virtual bool isEditing();
    // Called with the view when editing starts and stops; unset by default.
    // The program installs neither: they are seams for tests.
    static void setStartEditingCallback(EditingCallback callback);
    static void setEndEditingCallback(EditingCallback callback);
    // Document saves and reverts hand the typed text to the delegate.
    void handleNotification(KTNotification* notification) override;

    // The range from index to the first delimiter in the direction (0
    // forward, 1 backward); the auto-completer's word finder.
    KTRange getCharacterRangeToDelimiterInDirection(KTString* delimiters, KTSearchDirection direction, int index);

    //==============================================================================
    // Layout and size (KTTextViewDisplay.cpp)

    void setHorizontalMargin(float margin);
    float getHorizontalMargin() const { return _margins.width; }
    void setVerticalMargin(float margin);
    float getVerticalMargin() const { return _margins.height; }
    // The bounds inset by the margins.
    _KTRect getTextBounds();
    void validateLayout();
    void validateLayoutForCharacterRange(KTRange range);
    void validateLayoutForRect(_KTRect rect);
    void invalidateLayout();
    void invalidateCharacterRange(KTRange range);
    int getLineCount();
    int getLineIndexForCharacterIndex(int index);
    void setFrameSize(_KTSize size) override;
    // A vertically resizable view in a clip view keeps the clip view's width.
    void superviewDidChangeSize() override;
    // Grows (or shrinks) to the text by the resizing flags, never smaller
    // than an enclosing clip view.
    void sizeToFit() override;

    //==============================================================================
    // Geometry, in the view's coordinates

    // The insertion point before the character; it stays at the end of the
    // upper line of a wrap where the user clicked.
    _KTRect getCursorRectForCharacterAtIndex(int index);
    _KTRect getEnclosingRectForCharacterAtIndex(int index);
    _KTRect getEnclosingRectForCharacterRange(KTRange range);
    // A new autoreleased storage of rectangles.
    KTStorage* getRectsForCharacterRange(KTRange range);
    KTStorage* getSelectionRects();
    // -1 where there is no character.
    int getCharacterIndexForPoint(_KTPoint point);
    // {-1, 0} where there is no character.
    KTRange getWordCharacterRangeForPoint(_KTPoint point);
    KTRange getLineCharcaterRangeForPoint(_KTPoint point);
    KTRange getCharacterRangeForRect(_KTRect) { return KTMakeRange(-1, 0); }
    void scrollSelectionToVisible();

    //==============================================================================
    // Drawing

    void drawRect(_KTRect rect) override;
    void drawBackgroundRect(_KTRect rect) override;
    void drawSelectionRects(KTStorage* rects);
    void drawCursor(_KTRect rect);
    // Passed to an enclosing scroll view when this is its document; else
    // stored (redisplaying on a change). The dictionary is not kept.
    void setInvalidIndicator(bool flag, KTDictionary* info);
    bool hasInvalidIndicator() const { return _invalidIndicator; }
    // Flips the blink phase and redisplays only the insertion point.
    void toggleCursorBlinkState();
    bool isCursorVisible() const { return _cursorVisible; }
    // The blink timer, while one runs.
    KTTimer* getBlinkTimer() const { return _blinkTimer; }

    //==============================================================================
    // Mouse

    // The selectable flag.
    bool respondsToMouseEvents() override;
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    bool becomesFirstResponderOnMouseDown() override { return true; }

    //==============================================================================
    // Focus

    void didBecomeFirstResponder() override;
    // The delegate may refuse; otherwise the blink stops and a selection
    // collapses to {0, 0}.
    bool willResignFirstResponder() override;
    bool resignsFirstResponderWhenResigningKeyWindow() override { return true; }
    // Detaches the shared context menu's items from this view.
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // The shared default context menu ("Cut", "Copy", "Paste")

    static void setDefaultContextMenuEnabled(bool flag);
    static bool isDefaultContextMenuEnabled();
    // The view's own menu; else, with the switch on, the shared menu, whose
    // items then act on this view.
    KTMenu* getContextMenuForPoint(_KTPoint point) override;

    //==============================================================================
    // Keyboard navigation: a field editor inside a text field navigates as
    // that field does.

    bool isKeyboardNavigationSupported() override { return true; }
    // Other views: KTView's answer and the editable flag.
    bool isKeyboardNavigationEnabled() override;
    // Starts editing.
    bool becomeKeyboardNavigationTarget() override;
    // Only a field editor inside a text field moves on (through the field).
    void selectNextKeyboardNavigationTarget() override;
    void selectPreviousKeyboardNavigationTarget() override;

protected:
    // The field editor's text field (its superview's superview), when there is one.
    KTTextField* getEnclosingTextField();
    // Replaces an immutable string of the layout by a mutable copy.
    void _makeContentMutable();
    // Also the layout's default character format.
    void applyForegroundColor();
    void startBlinking();
    void stopBlinking();
    // Writes the container's width, invalidating the lines when it changes.
    void setContainerWidth(float width);
    // Writes the container's width (bounds less the margins) and validates.
    void validateLayoutAtBoundsWidth();
    void scrollInsertionPointToVisible();

    KTParagraphLayout* _textLayout = nullptr;
    KTColor* _backgroundColor = nullptr;
    KTColor* _foregroundColor = nullptr;
    bool _editable = false;
    KTFont* _font = nullptr;
    bool _drawsBackground = false;
    bool _isSelectable = false;
    KTRange _selectedRange = {0, 0};
    bool _isHorizontallyResizable = false;
    bool _isVerticallyResizable = true;
    bool _smartInsertDeleteEnabled = true;
    int32_t _textAlignment = 0;
    bool _isFieldEditor = false;
    _KTSize _margins = {1.0f, 1.0f};
    KTTimer* _blinkTimer = nullptr;
    bool _cursorVisible = true;
    int32_t _clickCount = 0;
    int32_t _anchorIndex = -1;
    KTRange _initialRange = {0, 0};
    KTTextViewDelegate* _delegate = nullptr;
    bool _interpretTabAsKeyboardNavigation = false;
    bool _invalidIndicator = false;
    int32_t _affinityLine = -1;
    bool _notPropagatedChanges = false;
    // Whether the view observes document saves and reverts now.
    bool _observesDocuments = false;
    KTTextAutoCompleter* _autoCompleter = nullptr;
};

KTObject* _KTNew_KTTextView();
