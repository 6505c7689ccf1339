// The text view's editing: content, selection, changes through the delegate,
// keys, actions and their validation, the editing life cycle and delimiter scans.
#include "Text/KTTextViewTestSupport.h"

#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Events/PlatformPasteboard.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// The equality shortcut is observed from outside: needsDisplay on the root view shows whether
// setString asked for drawing, the selection shows whether it was reset, and a frame height of 77
// shows whether the view was sized again.
TEST_F(TextViewTest, SettingAnEqualStringChangesNothingAtAll)
{
    KTTextView* view = addTextView("abc");
    view->setSelectedRange(KTMakeRange(1, 1));
    root()->displayIfNeeded();
    // A frame the text would not size to: setString must not touch it.
    view->setFrame(KTMakeRect(10, 10, 123, 77));
    // Uses up the redisplay that the new frame may have asked for. Without this step the
    // needsDisplay check after setString could be answered by setFrame.
    root()->displayIfNeeded();
    view->setString(utf8("abc"));
    EXPECT_FALSE(root()->needsDisplay());
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(1, 1)));
    EXPECT_FLOAT_EQ(view->getFrame().height, 77);
    // A new text: the selection collapses, the view redisplays and fits the text.
    view->setString(utf8("xyz"));
    EXPECT_TRUE(root()->needsDisplay());
    // {1, 1} would still fit into the three characters of "xyz", so the collapse to {0, 0} comes
    // from the change of text and not from clamping.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 0)));
    EXPECT_NE(view->getFrame().height, 77);
    // An insertion point past the new end moves to the end.
    view->setSelectedRange(KTMakeRange(3, 0));
    view->setString(utf8("q"));
    // The point stood at 3, the end of "xyz". "q" has one character, so 3 is cut to 1, while a
    // point that still fits is not tested here.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(1, 0)));
    // The editable view's string is its own mutable one.
    EXPECT_TRUE(view->getString()->isMutable());
}

TEST_F(TextViewTest, SelectionsOutsideTheTextAreClamped)
{
    KTTextView* view = addTextView("abc");
    // Location and length are clamped one after the other. {-5, 3} keeps its length once the
    // location is 0, {10, 5} lands on the end at 3 with nothing left to select, {1, 100} keeps the
    // 2 characters after location 1, and the negative length of {2, -4} becomes 0.
    const struct {
        KTRange asked, expected;
    } cases[] = {
        {{-5, 3}, {0, 3}},
        {{10, 5}, {3, 0}},
        {{1, 100}, {1, 2}},
        {{2, -4}, {2, 0}},
    };
    for (const auto& c : cases) {
        view->setSelectedRange(c.asked);
        EXPECT_TRUE(sameRange(view->getSelectedRange(), c.expected)) << rangeText(c.asked) << " gave " << rangeText(view->getSelectedRange());
    }
}

// One key at a time through handleKeyDown, from a text and a selection.
struct KeyCase {
    const char* text;
    KTRange selection;
    // Empty for keys that are told by a flag alone, such as arrows and deletes; otherwise the
    // typed characters, of which there may be several.
    const char* characters;
    // The key's own flag and the modifiers combined in one value; 0 for plain typing.
    int flags;
    const char* expectedText;
    KTRange expectedSelection;
};

// Every row sets up its own text and selection, so rows can be added or reordered freely. Each
// must also be reported as handled, even when it changes nothing: an edge case such as Backspace
// at {0, 0} must not be passed on as an unused key.
TEST_F(TextViewTest, KeysEditAndMoveAsTheTableSays)
{
    KTTextView* view = addTextView("");
    // With Option an arrow crosses the spaces next to the insertion point and then one word. In
    // "ab  cd", going right from 2 passes both spaces and "cd" and stops at 6; going left from 3
    // passes one space and "ab" and stops at 0.
    const int option = KTOptionKeyFlag;
    // With Shift the selection grows on the side of the arrow: left moves the start, so {2, 1}
    // becomes {1, 2}, and right moves the end, so {1, 1} becomes {1, 2}. At the end of the text
    // {2, 2} stays as it is.
    const int shift = KTShiftKeyFlag;
    const KeyCase cases[] = {
        // Typing replaces the selection; the insertion point follows the character.
        {"abcd", {1, 2}, "x", 0, "axd", {2, 0}},
        {"ab", {2, 0}, "yz", 0, "abyz", {4, 0}},
        // Deletes; at the edges they are handled and change nothing.
        {"ab", {0, 0}, "", KTBackspaceKeyFlag, "ab", {0, 0}},
        {"ab", {2, 0}, "", KTForwardDeleteKeyFlag, "ab", {2, 0}},
        {"abc", {2, 0}, "", KTBackspaceKeyFlag, "ac", {1, 0}},
        {"abcd", {1, 2}, "", KTBackspaceKeyFlag, "ad", {1, 0}},
        {"abc", {1, 0}, "", KTForwardDeleteKeyFlag, "ac", {1, 0}},
        {"abcd", {1, 2}, "", KTForwardDeleteKeyFlag, "ad", {1, 0}},
        // Word moves over "ab", two spaces, "cd".
        {"ab  cd", {6, 0}, "", KTLeftArrowKeyFlag | option, "ab  cd", {4, 0}},
        {"ab  cd", {0, 0}, "", KTRightArrowKeyFlag | option, "ab  cd", {2, 0}},
        {"ab  cd", {2, 0}, "", KTRightArrowKeyFlag | option, "ab  cd", {6, 0}},
        {"ab  cd", {3, 0}, "", KTLeftArrowKeyFlag | option, "ab  cd", {0, 0}},
        // Plain moves and collapsing, whatever Option says.
        {"abcd", {1, 2}, "", KTLeftArrowKeyFlag | option, "abcd", {1, 0}},
        {"abcd", {1, 2}, "", KTRightArrowKeyFlag, "abcd", {3, 0}},
        {"abcd", {0, 0}, "", KTLeftArrowKeyFlag, "abcd", {0, 0}},
        {"abcd", {4, 0}, "", KTRightArrowKeyFlag, "abcd", {4, 0}},
        {"abcd", {2, 0}, "", KTRightArrowKeyFlag, "abcd", {3, 0}},
        // Extending.
        {"abcd", {2, 1}, "", KTLeftArrowKeyFlag | shift, "abcd", {1, 2}},
        {"ab  cd", {6, 0}, "", KTLeftArrowKeyFlag | shift | option, "ab  cd", {4, 2}},
        {"abcd", {2, 2}, "", KTRightArrowKeyFlag | shift, "abcd", {2, 2}},
        {"abcd", {1, 1}, "", KTRightArrowKeyFlag | shift, "abcd", {1, 2}},
        {"ab  cd", {0, 0}, "", KTRightArrowKeyFlag | shift | option, "ab  cd", {0, 2}},
        // Shift with the vertical arrows keeps the selection.
        {"abcd", {1, 1}, "", KTUpArrowKeyFlag | shift, "abcd", {1, 1}},
        {"abcd", {1, 1}, "", KTDownArrowKeyFlag | shift, "abcd", {1, 1}},
        // One line: up goes to the start, down to the end.
        {"abcd", {2, 0}, "", KTUpArrowKeyFlag, "abcd", {0, 0}},
        {"abcd", {2, 0}, "", KTDownArrowKeyFlag, "abcd", {4, 0}},
        // A plain view inserts line ends, escapes and tabs.
        {"ab", {2, 0}, "\r", 0, "ab\r", {3, 0}},
        {"ab", {1, 0}, "\t", 0, "a\tb", {2, 0}},
    };
    for (const KeyCase& c : cases) {
        // The text has to come before the selection. A new text moves the selection, and a
        // selection is clamped to the text in place: {6, 0} asked for while "abcd" is still there
        // would end as {4, 0}.
        view->setString(utf8(c.text));
        view->setSelectedRange(c.selection);
        EXPECT_TRUE(view->handleKeyDown(utf8(c.characters), c.flags)) << c.text << " flags " << c.flags;
        EXPECT_EQ(textOf(view), c.expectedText) << c.text << " flags " << c.flags;
        EXPECT_TRUE(sameRange(view->getSelectedRange(), c.expectedSelection))
            << c.text << " " << rangeText(c.selection) << " flags " << c.flags << " gave " << rangeText(view->getSelectedRange());
    }
}

TEST_F(TextViewTest, VerticalArrowsMoveBetweenWrappedLines)
{
    // Three words that wrap into three lines.
    KTTextView* view = addTextView("aaaa bbbb cccc", KTMakeRect(10, 10, 50, 80));
    view->setVerticallyResizable(false);
    // An assertion that stops the test, because the line numbers expected below mean nothing if
    // the font or the width wraps the words differently.
    ASSERT_EQ(view->getLineCount(), 3);
    view->setSelectedRange(KTMakeRange(6, 0));
    EXPECT_TRUE(view->handleKeyDown(KTSTR(""), KTDownArrowKeyFlag));
    // The result is compared by line and not by character, so the test does not depend on which
    // column the point lands in.
    EXPECT_EQ(view->getLineIndexForCharacterIndex(view->getSelectedRange().location), 2);
    EXPECT_TRUE(view->handleKeyDown(KTSTR(""), KTUpArrowKeyFlag));
    EXPECT_TRUE(view->handleKeyDown(KTSTR(""), KTUpArrowKeyFlag));
    EXPECT_EQ(view->getLineIndexForCharacterIndex(view->getSelectedRange().location), 0);
}

TEST_F(TextViewTest, AFieldEditorEndsEditingOnLineEndsEscapeAndTab)
{
    KTTextView* view = addTextView("ab");
    // In this role "\r" and "\t", which a plain view inserts, count as handled but leave the text
    // alone.
    view->setIsFieldEditor(true);
    for (const char* key : {"\r", "\n", "\x1b", "\t"}) {
        // The point goes to the end before each key. After the last round it is expected to be
        // there still, which is why the "c" typed after the loop gives "abc".
        view->setSelectedRange(KTMakeRange(2, 0));
        // The key is printed as a number on failure, since these control characters would not be
        // readable in the message.
        EXPECT_TRUE(view->handleKeyDown(utf8(key), 0)) << int(key[0]);
        EXPECT_EQ(textOf(view), "ab") << int(key[0]);
    }
    // Other characters are typed.
    EXPECT_TRUE(view->handleKeyDown(utf8("c"), 0));
    EXPECT_EQ(textOf(view), "abc");
}

TEST_F(TextViewTest, KeysAreLeftToOthersWhenNotEditableOrWithCommand)
{
    KTTextView* view = addTextView("ab");
    // The view is still editable for this check and the next, so the refusal can only come from
    // the flags.
    EXPECT_FALSE(view->handleKeyDown(utf8("c"), KTCommandKeyFlag));
    // A key with neither characters nor a flag the view acts on gives it nothing to do, so it is
    // left unhandled.
    EXPECT_FALSE(view->handleKeyDown(KTSTR(""), KTFunctionKeyFlag));
    view->setEditable(false);
    EXPECT_FALSE(view->handleKeyDown(utf8("c"), 0));
    // One look at the end covers the three calls: none of them may have typed its "c".
    EXPECT_EQ(textOf(view), "ab");
}

TEST_F(TextViewTest, TypedKeysTravelThroughTheWindowAndTextInput)
{
    KTTextView* view = addTextView("");
    // Keys delivered to the window go to its first responder, so without this step the view would
    // not see them.
    ASSERT_TRUE(root()->setFirstResponder(view));
    // The fixture has switched text input events off, so here the key record itself inserts the
    // character, and true comes back because the view used it.
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), 'q', 'q', 'q')));
    EXPECT_EQ(textOf(view), "q");
    // With text input on, the key asks for the platform's text and is left
    // unhandled; the text arrives as one text-input event.
    root()->setTextInputEventsEnabled(true);
    EXPECT_FALSE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), 'e', 'e', 'e')));
    EXPECT_EQ(textOf(view), "q");
    Platform::InputEvent text;
    text.kind = Kind::TextInput;
    text.window = window->getPrivate();
    // Valid UTF-8 in one event: a two-byte letter, a "t" and a backspace control character. The
    // letters are inserted, and the control character is neither inserted nor carried out as a
    // deletion.
    text.text = "\xc3\xa9t\b";
    headless()->deliverInputEvent(text);
    EXPECT_EQ(textOf(view), "q\xc3\xa9t");
    // Ranges count characters and not bytes: "q", the accented letter and "t" make 3, though their
    // UTF-8 takes 4 bytes.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(3, 0)));
}

TEST_F(TextViewTest, ADelegateSubstitutingOneLetterYieldsOnlyThatLetter)
{
    KTTextView* view = addTextView("");
    RecordingTextViewDelegate delegate;
    delegate.substitute = true;
    view->setTextViewDelegate(&delegate);
    // Three characters in one key event are inserted one by one, and the delegate is asked for
    // each. It answers "z" three times, hence "zzz" and not a single "z".
    view->handleKeyDown(utf8("abc"), 0);
    EXPECT_EQ(textOf(view), "zzz");
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(3, 0)));
    // The first question names only "a" at {0, 0}, which shows that the string was split before
    // the delegate was asked.
    EXPECT_EQ(delegate.log.front(), "will replace {0, 0} by a");
    EXPECT_EQ(delegate.log.back(), "did replace: zzz");
    // The flag is set by changes the delegate has altered, too.
    EXPECT_TRUE(view->hasNotPropagatedChanges());
    // The delegate lives on this function's stack, while the window keeps the view until TearDown.
    // It is taken off here so that the view is not left pointing to a destroyed object.
    view->setTextViewDelegate(nullptr);
}

TEST_F(TextViewTest, ARefusedChangeLeavesTextAndFlag)
{
    KTTextView* view = addTextView("abcd");
    RecordingTextViewDelegate delegate;
    delegate.refusesChanges = true;
    view->setTextViewDelegate(&delegate);
    view->setSelectedRange(KTMakeRange(1, 2));
    // This would replace {1, 2}, but the delegate returns null, which means no change.
    view->handleCharacterInput('x');
    EXPECT_EQ(textOf(view), "abcd");
    EXPECT_FALSE(view->hasNotPropagatedChanges());
    // Typing collapses to the start; inserting places the point as if done.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(1, 0)));
    view->insertStringInRange(utf8("xyz"), KTMakeRange(2, 0));
    // As if done, the point would be at 2 + 3 = 5, past the four characters that are still there,
    // so it becomes 4. The next call computes 3 + 3 = 6 and ends at the same place.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(4, 0)));
    view->insertStringInRange(utf8("xyz"), KTMakeRange(3, 0));
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(4, 0))); // clamped to the text
    // Three questions and no "did replace" entry: a refused change is asked about but not reported
    // as made.
    EXPECT_EQ(delegate.log.size(), 3u);
    view->setTextViewDelegate(nullptr);
}

TEST_F(TextViewTest, ReplacingWithoutStringOrLayoutRaisesAndLeavesTheText)
{
    KTTextView* view = addTextView("ab");
    // The reason ends with the name of what was missing, which tells this failure apart from the
    // one for the layout below.
    EXPECT_TRUE(endsWith(raisedReason([&] { view->_replaceRangeWithString(KTMakeRange(0, 1), nullptr); }), ": string."));
    EXPECT_EQ(textOf(view), "ab");
    // A view of its own, outside the window, so that taking its layout away cannot disturb the
    // drawing of the fixture's window. The adopted reference frees it at the end of the test.
    KTRef<KTTextView> bare = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    bare->setTextLayout(nullptr);
    // Range {0, 0} and a real string are valid for an empty view, so the missing layout is the
    // only reason left to raise.
    EXPECT_TRUE(endsWith(raisedReason([&] { bare->_replaceRangeWithString(KTMakeRange(0, 0), KTSTR("x")); }), ": _textLayout."));
}

TEST_F(TextViewTest, ActionsValidateByEditabilitySelectabilityAndSelection)
{
    KTTextView* view = addTextView("abc");
    // The rows separate the conditions. Copy needs a selection, cut needs a selection and an
    // editable view, paste needs only an editable view, and selecting all needs only a selectable
    // one, even with nothing selected.
    struct Case {
        bool editable, selectable;
        KTRange selection;
        bool copy, cut, paste, selectAll;
    } cases[] = {
        {true, true, {0, 0}, false, false, true, true},
        {true, true, {1, 1}, true, true, true, true},
        {false, true, {1, 1}, true, false, false, true},
        {false, false, {0, 0}, false, false, false, false},
    };
    for (const Case& c : cases) {
        view->setEditable(c.editable);
        view->setSelectable(c.selectable);
        view->setSelectedRange(c.selection);
        EXPECT_EQ(view->validateActionName(KTSTR("KTCopy")), c.copy);
        EXPECT_EQ(view->validateActionName(KTSTR("KTCut")), c.cut);
        EXPECT_EQ(view->validateActionName(KTSTR("KTPaste")), c.paste);
        EXPECT_EQ(view->validateActionName(KTSTR("KTSelectAll")), c.selectAll);
    }
    // The last row left the view neither editable nor selectable. Only selecting is switched on
    // again, so the action below also shows that it works in a view that cannot be edited.
    view->setSelectable(true);
    view->handleAction(KTAction::createWithName(KTSTR("KTSelectAll")));
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 3)));
}

// Each test starts and ends with empty in-memory pasteboards.
class TextViewPasteboardTest : public TextViewTest {
protected:
    // The base fixture comes up first and goes down last, so the pasteboards are emptied both
    // times while it is in place.
    void SetUp() override
    {
        TextViewTest::SetUp();
        forget();
    }
    void TearDown() override
    {
        forget();
        TextViewTest::TearDown();
    }
    // Clears both sides, the framework's pasteboards and the shared in-memory server behind them.
    // The server is one object for the whole process, so a text left in it could be pasted by the
    // next test.
    static void forget()
    {
        KTPasteboardCleanUpHandler(nullptr);
        Platform::InMemoryPasteboardServer::shared().reset();
    }
    // Reads what a view has written, through the public pasteboard and under the string type. The
    // cast expects the object stored there to be a KTString.
    static std::string pasteboardText()
    {
        return testUtf8(KTCast<KTString>(KTPasteboard::getGeneralPasteboard()->getObjectForType(KTSTR("KTStringPboardType"))));
    }
    // Runs the action directly, without asking validateActionName first. The tests can therefore
    // send a cut or a paste to a view that would not validate it.
    static void send(KTTextView* view, const char* name) { view->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
};

TEST_F(TextViewPasteboardTest, CutCopyAndPasteGoThroughTheGeneralPasteboard)
{
    KTTextView* source = addTextView("hello world");
    KTTextView* target = addTextView("[]", KTMakeRect(10, 60, 200, 40));
    // Paste validates while the pasteboard is empty, and then does nothing.
    target->setSelectedRange(KTMakeRange(1, 0));
    EXPECT_TRUE(target->validateActionName(KTSTR("KTPaste")));
    send(target, "KTPaste");
    EXPECT_EQ(textOf(target), "[]");
    // Six characters, "hello" and the space, come before "world", which is 5 long.
    source->setSelectedRange(KTMakeRange(6, 5));
    send(source, "KTCopy");
    EXPECT_EQ(pasteboardText(), "world");
    EXPECT_EQ(textOf(source), "hello world");
    send(target, "KTPaste");
    EXPECT_EQ(textOf(target), "[world]");
    // The paste went in at 1 and is 5 long, so the point is at 6, between "world" and the closing
    // bracket.
    EXPECT_TRUE(sameRange(target->getSelectedRange(), KTMakeRange(6, 0)));
    // Copy without a selection leaves the pasteboard as it was.
    send(source, "KTCopy");
    EXPECT_EQ(pasteboardText(), "world");
    // Cut takes the text out and leaves the insertion point at its start.
    source->setSelectedRange(KTMakeRange(0, 6));
    // {0, 6} takes the space along, which is why the pasteboard holds "hello " and the view keeps
    // "world" without a gap in front.
    send(source, "KTCut");
    EXPECT_EQ(pasteboardText(), "hello ");
    EXPECT_EQ(textOf(source), "world");
    EXPECT_TRUE(sameRange(source->getSelectedRange(), KTMakeRange(0, 0)));
    // A view that is not editable copies on cut and ignores pastes.
    target->setEditable(false);
    target->setSelectedRange(KTMakeRange(0, 1));
    send(target, "KTCut");
    // The new pasteboard text proves that the cut was carried out as a copy, and the unchanged
    // view below proves that nothing was removed.
    EXPECT_EQ(pasteboardText(), "[");
    EXPECT_EQ(textOf(target), "[world]");
    send(target, "KTPaste");
    EXPECT_EQ(textOf(target), "[world]");
}

TEST_F(TextViewTest, ObjectValuesBecomeText)
{
    KTTextView* view = addTextView("abc");
    // Null is a permitted value and empties the text.
    view->setObjectValue(nullptr);
    EXPECT_EQ(textOf(view), "");
    KTString* given = utf8("given");
    view->setObjectValue(given);
    EXPECT_EQ(textOf(view), "given");
    // Compares the pointers: the view keeps a string of its own, so later edits do not change the
    // caller's object.
    EXPECT_NE(view->getString(), given);
    // A mutable text is handed out as a copy.
    KTObject* value = view->getObjectValue();
    // The caller gets an immutable object apart from the view's string, so it does not change when
    // the user types on.
    EXPECT_NE(value, view->getString());
    EXPECT_FALSE(value->isMutable());
    KTNumber* number = KTNumber::createWithIntValue(42);
    view->setObjectValue(number);
    // An object that is not a string is shown by its description. The expected text is taken from
    // the number itself, so the test does not fix how numbers are written.
    EXPECT_EQ(textOf(view), testUtf8(number->getObjectDescription()));
}

// The two callbacks are lambdas without captures and cannot reach a local vector, so they share
// this static one. It outlives the test and has to be cleared at its end.
std::vector<std::string>& callbackLog()
{
    static std::vector<std::string> log;
    return log;
}

TEST_F(TextViewTest, StartingToEditPlacesTheSelectionByRole)
{
    KTTextView* view = addTextView("abc");
    RecordingTextViewDelegate delegate;
    view->setTextViewDelegate(&delegate);
    // Set through static methods, so the callbacks apply to every text view and not just this one.
    // They must be taken off again before the test ends.
    KTTextView::setStartEditingCallback([](KTTextView*) { callbackLog().push_back("start"); });
    KTTextView::setEndEditingCallback([](KTTextView*) { callbackLog().push_back("end"); });
    // Makes the text four characters long and sets the flag, so that starting to edit has
    // something to clear.
    view->handleCharacterInput('d');
    ASSERT_TRUE(view->hasNotPropagatedChanges());
    view->startEditingWithEvent(nullptr);
    EXPECT_EQ(root()->getFirstResponder(), view);
    // A plain view gets its insertion point at the end, 4. As a field editor, below, it gets the
    // whole text selected, {0, 4}.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(4, 0)));
    EXPECT_FALSE(view->hasNotPropagatedChanges());
    view->setIsFieldEditor(true);
    view->startEditingWithEvent(nullptr);
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 4)));
    view->stopEditing();
    // Starting a second time without a stop in between calls the start callback again and no end
    // callback.
    EXPECT_EQ(callbackLog(), (std::vector<std::string>{"start", "start", "end"}));
    // stopEditing adds no entry of its own: the last one still comes from the second start.
    EXPECT_EQ(delegate.log.back(), "will start");
    KTTextView::setStartEditingCallback(nullptr);
    KTTextView::setEndEditingCallback(nullptr);
    view->setTextViewDelegate(nullptr);
    callbackLog().clear();
}

TEST_F(TextViewTest, ADocumentSaveHandsTheTypedTextToTheDelegate)
{
    // Two levels deep, as inside a scroll view.
    KTRef<KTView> holder = KTRef<KTView>::adopt(KTNewObject<KTView>());
    holder->setFrame(KTMakeRect(0, 0, 250, 100));
    window->addView(holder.get());
    KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    view->setFrame(KTMakeRect(0, 0, 200, 50));
    view->setEditable(true);
    holder->addSubview(view.get());
    RecordingTextViewDelegate delegate;
    view->setTextViewDelegate(&delegate);
    // The view listens to its window's document notifications while it is first responder, so it
    // has to become that before the save is announced.
    ASSERT_TRUE(root()->setFirstResponder(view.get()));
    view->handleCharacterInput('a');
    // The window is the notification's object and so tells whose document is being saved. The
    // checks follow at once, so the posting must reach the view before it returns.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentWillSaveNotification"), window.get(), nullptr, KTPostNow);
    // The delegate is asked as if the view were to resign, but with a null errorInfo, so a
    // delegate must not write an error there without looking.
    EXPECT_EQ(delegate.log.back(), "will resign without slot");
    EXPECT_FALSE(view->hasNotPropagatedChanges());
    // After resigning the view no longer listens.
    ASSERT_TRUE(root()->setFirstResponder(nullptr));
    // Cleared only after the resigning, which may add an entry itself. An entry found below can
    // then only come from the notification.
    delegate.log.clear();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentWillRevertNotification"), window.get(), nullptr, KTPostNow);
    EXPECT_TRUE(delegate.log.empty());
    view->setTextViewDelegate(nullptr);
}

TEST_F(TextViewTest, DelimiterScansStopAtTheFirstDelimiter)
{
    KTTextView* view = addTextView("ab,cd,ef");
    // The commas are at 2 and 5 of 8 characters. Forward from 0 covers 0 and 1 and stops before
    // the comma. Backward from 4 starts just after the comma, at 3, and leaves out the character
    // at the index itself, hence {3, 1}. Without delimiters a scan runs to the end, {3, 5}, or to
    // the start, {0, 3}.
    const struct {
        const char* delimiters;
        KTSearchDirection direction;
        int index;
        KTRange expected;
    } cases[] = {
        {",", KTSearchForward, 0, {0, 2}},
        {",", KTSearchForward, 6, {6, 2}},
        {",", KTSearchBackward, 4, {3, 1}},
        {",", KTSearchBackward, 1, {0, 1}},
        {",", KTSearchBackward, 5, {6, -1}}, // from a delimiter
        {",", KTSearchForward, 20, {7, 1}},  // past the end: the last character
        {"", KTSearchForward, 3, {3, 5}},
        {"", KTSearchBackward, 3, {0, 3}},
        {nullptr, KTSearchBackward, 2, {0, 2}},
    };
    for (const auto& c : cases) {
        const KTRange found
            = view->getCharacterRangeToDelimiterInDirection(c.delimiters ? utf8(c.delimiters) : nullptr, c.direction, c.index);
        EXPECT_TRUE(sameRange(found, c.expected)) << c.index << " direction " << c.direction << " gave " << rangeText(found);
    }
}

} // namespace
