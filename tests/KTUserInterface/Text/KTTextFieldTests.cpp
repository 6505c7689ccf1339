// The text field: editing in the window's field editor, finishing by Return
// and Escape, formatters, relative editing, drag-to-change, validation, two
// fields sharing the editor, notifications and the archive.
#include "Controls/KTControlTestSupport.h"
#include "Text/KTTextViewTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Digits only; anything else is refused with a reason.
class TestDigitsFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(TestDigitsFormatter)
public:
    // A null string is accepted. The point and the percent sign count as valid, so "7.0" and "50%"
    // pass while "4x" is refused. The caller may pass no place for the reason; when it does, the
    // field hands this dictionary on through getInvalidIndicatorInfo.
    bool validateString(KTString* s, KTDictionary** errorInfo) override
    {
        if (!s || s->containsOnlyCharactersFromString(KTSTR("0123456789.%")))
            return true;
        if (errorInfo)
            *errorInfo = KTDictionary::createWithObjectsAndKeys(KTSTR("digits only"), KTSTR("reason"), nullptr);
        return false;
    }
};
KT_IMPLEMENT_CLASS(TestDigitsFormatter, KTNumberFormatter)

// Keeps the field editor named in each notification.
class TestEditorObserver : public KTObject {
    KT_DECLARE_CLASS(TestEditorObserver)
public:
    void handleNotification(KTNotification* notification) override
    {
        senders.push_back(notification->getSender());
        editors.push_back(notification->getUserInfo()->getObjectForKey(KTSTR("fieldEditor")));
    }
    // Plain pointers that hold no reference, good for comparing with objects the test keeps alive.
    std::vector<KTObject*> senders;
    std::vector<KTObject*> editors;
};
KT_IMPLEMENT_CLASS(TestEditorObserver, KTObject)

class TextFieldTest : public TextViewTest {
protected:
    // The formatter is prepared here but not attached to a field: a test that wants validation or
    // number handling sets it itself, and the others store text as typed.
    void SetUp() override
    {
        TextViewTest::SetUp();
        recorder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
        formatter = KTRef<TestDigitsFormatter>::adopt(KTNewObject<TestDigitsFormatter>());
        formatter->setPrecision(0);
        formatter->setMinFloatValue(-1000);
        formatter->setMaxFloatValue(1000);
    }
    void TearDown() override
    {
        // This setting belongs to the class and not to one field, so it is put back for the tests
        // that follow.
        KTTextField::setEditorResignsFirstResponderASAP(true);
        recorder = KTRef<TestActionRecorder>();
        TextViewTest::TearDown();
    }
    // A field at (20, 20) in the window, 100 × 22, sending "changed" to the recorder.
    KTTextField* addField(const char* title, float y = 20)
    {
        KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
        field->setFrame(KTMakeRect(20, y, 100, 22));
        field->setValueForKey(dejaVuSans(12), KTSTR("font"));
        field->setTitle(utf8(title));
        field->setActionName(KTSTR("changed"));
        field->setResponder(recorder.get());
        window->addView(field.get());
        return field.get();
    }
    // A click in the middle of the field, in window content coordinates.
    bool click(KTTextField* field)
    {
        const _KTRect frame = field->getFrame();
        return headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 200 + frame.x + frame.width / 2,
            100 + frame.y + frame.height / 2));
    }
    // Every byte is sent as a key of its own, so this is meant for ASCII text.
    void type(const char* characters)
    {
        for (const char* c = characters; *c; ++c)
            headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), uint32_t(*c), uint32_t(*c), uint32_t(*c)));
    }
    void press(uint32_t symbol, uint32_t character)
    {
        headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), symbol, character, character));
    }
    void pressReturn() { press(Platform::KeySymbol::Return, '\r'); }
    void pressEscape() { press(Platform::KeySymbol::Escape, 27); }
    // One editor serves the fields of the window, so what it holds belongs to whichever field is
    // editing at the moment.
    KTTextView* editor() { return root()->getFieldEditor(); }
    size_t actions() const { return recorder->received.size(); }

    KTRef<TestActionRecorder> recorder;
    KTRef<TestDigitsFormatter> formatter;
};

TEST_F(TextFieldTest, AClickSelectsAllInTheFieldEditorInstalledInAClipView)
{
    KTTextField* field = addField("1234");
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(field->isEditing());
    KTTextView* fieldEditor = field->getEditor();
    EXPECT_EQ(fieldEditor, editor());
    EXPECT_TRUE(fieldEditor->isFieldEditor());
    EXPECT_TRUE(fieldEditor->isHorizontallyResizable());
    EXPECT_FALSE(fieldEditor->isVerticallyResizable());
    EXPECT_EQ(root()->getFirstResponder(), fieldEditor);
    EXPECT_TRUE(sameRange(fieldEditor->getSelectedRange(), KTMakeRange(0, 4)));
    EXPECT_EQ(textOf(fieldEditor), "1234");
    // While editing, the field contains the clip view and the clip view contains the editor. The
    // clip view is what keeps a long, horizontally growing text inside the field.
    ASSERT_NE(KTCast<KTClipView>(fieldEditor->getSuperview()), nullptr);
    EXPECT_EQ(fieldEditor->getSuperview()->getSuperview(), field);
    // The clip view keeps the editor's place inside the field once installed.
    const _KTRect clipFrame = fieldEditor->getSuperview()->getFrame();
    EXPECT_GT(clipFrame.width, 0);
    EXPECT_GT(clipFrame.height, 0);
    EXPECT_TRUE(KTContainsRect(field->getBounds(), clipFrame));
    EXPECT_TRUE(fieldEditor->getBackgroundColor()->isEqualTo(KTColor::createWithRGBValues(0.7f, 1.0f, 0.7f)));
    EXPECT_FALSE(fieldEditor->drawsBackground());
    EXPECT_EQ(fieldEditor->getHorizontalMargin(), 0);
    EXPECT_EQ(fieldEditor->getVerticalMargin(), 0);
    EXPECT_EQ(fieldEditor->getTextViewDelegate(), static_cast<KTTextViewDelegate*>(field));
    // While editing the title is the editor's live text.
    EXPECT_EQ(field->getTitle(), fieldEditor->getString());
    // Setting the title meanwhile replaces the editor's text, all selected.
    field->setTitle(utf8("56"));
    EXPECT_EQ(textOf(fieldEditor), "56");
    EXPECT_TRUE(sameRange(fieldEditor->getSelectedRange(), KTMakeRange(0, 2)));
}

TEST_F(TextFieldTest, ReturnSendsOneActionOnlyWhenTheTextChanged)
{
    KTTextField* field = addField("12");
    field->setFormatter(formatter.get());
    // A click followed by Return leaves the text as it was, so editing ends without an action.
    click(field);
    pressReturn();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(actions(), 0u);
    EXPECT_EQ(testUtf8(field->getTitle()), "12");
    // Changed: stored as the formatter's normalised string, one action.
    formatter->setPrecision(1);
    click(field);
    type("7");
    EXPECT_EQ(textOf(editor()), "7");
    pressReturn();
    EXPECT_EQ(actions(), 1u);
    EXPECT_EQ(testUtf8(field->getTitle()), "7.0");
    EXPECT_EQ(recorder->received.back().name, "changed");
    // A field that resigns as soon as it can always reports.
    field->setResignsFirstResponderASAP(true);
    click(field);
    pressReturn();
    EXPECT_EQ(actions(), 2u);
}

TEST_F(TextFieldTest, EscapeKeepsTheTitle)
{
    KTTextField* field = addField("12");
    click(field);
    type("99");
    pressEscape();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(testUtf8(field->getTitle()), "12");
    EXPECT_EQ(actions(), 0u);
    // With this setting Escape reports an action as well, although the typed "5" is dropped and
    // the title stays "12".
    field->setResignsFirstResponderASAP(true);
    click(field);
    type("5");
    pressEscape();
    EXPECT_EQ(testUtf8(field->getTitle()), "12");
    EXPECT_EQ(actions(), 1u);
}

TEST_F(TextFieldTest, APercentageIsTakenOfTheStoredValue)
{
    KTTextField* field = addField("200");
    field->setFormatter(formatter.get());
    field->setRelativeEditingEnabled(true);
    click(field);
    // The click selected the old text, so the editor holds just "50%". The percentage is taken of
    // the value stored before editing: 50% of 200 is 100.
    type("50%");
    pressReturn();
    EXPECT_EQ(testUtf8(field->getTitle()), "100");
    // Without relative editing the formatter reads the text as typed.
    field->setRelativeEditingEnabled(false);
    click(field);
    type("50%");
    pressReturn();
    EXPECT_EQ(testUtf8(field->getTitle()), "50");
}

TEST_F(TextFieldTest, ADragChangesTheValueByOneStepPerPointFromTheStart)
{
    KTTextField* field = addField("20");
    field->setFormatter(formatter.get());
    field->setDragAndEditEnabled(true);
    // Content at (200, 100): the field's middle is at (270, 131).
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), 270, 121));
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), 270, 125));
    headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), 270, 125));
    ASSERT_TRUE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 270, 131)));
    EXPECT_EQ(testUtf8(field->getTitle()), "26");
    // Without continuous sending the two moves report nothing themselves; the end of the drag
    // sends the one action.
    EXPECT_EQ(actions(), 1u);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->isEditingByDragging());
    // Back at the start the start value returns; a source that runs dry
    // ends the drag as a mouse-up would, continuous fields report each step.
    field->setContinuouslySendingActions(true);
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), 270, 130));
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), 270, 131));
    ASSERT_TRUE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 270, 131)));
    EXPECT_EQ(testUtf8(field->getTitle()), "26");
    EXPECT_EQ(actions(), 4u);
    EXPECT_FALSE(field->isEditingByDragging());
}

TEST_F(TextFieldTest, StartingASecondFieldCommitsTheFirstUnlessItsFormatterRefuses)
{
    KTTextField* first = addField("1");
    // At y 60 the second field lies clear of the first, which ends at y 42, so a click reaches the
    // field it is meant for.
    KTTextField* second = addField("2", 60);
    first->setFormatter(formatter.get());
    click(first);
    type("3");
    // The first field has to store its text before the shared editor moves on, or the typed "3"
    // would be lost to the second field.
    click(second);
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isEditing());
    EXPECT_EQ(testUtf8(first->getTitle()), "3");
    ASSERT_EQ(actions(), 1u);
    EXPECT_EQ(recorder->received[0].sender, first);
    // The first field's text is refused: the editor stays with it.
    click(first);
    type("x");
    // The text is checked while typing, so the mark is there before anything tries to end the
    // editing.
    EXPECT_TRUE(first->hasInvalidIndicator());
    // The formatter refuses "x", so the first field does not give up the editor and the click
    // cannot start the second one.
    click(second);
    EXPECT_TRUE(first->isEditing());
    EXPECT_FALSE(second->isEditing());
    EXPECT_EQ(root()->getFirstResponder(), editor());
    KTString* reason = KTCast<KTString>(first->getInvalidIndicatorInfo()->getObjectForKey(KTSTR("reason")));
    EXPECT_EQ(testUtf8(reason), "digits only");
}

TEST_F(TextFieldTest, RefusedTextKeepsTheStoredTitleWhenInvalidValuesAreNotAccepted)
{
    KTTextField* field = addField("5");
    field->setFormatter(formatter.get());
    // With this off, refused text does not hold the editor as in the test before: Return ends the
    // editing, brings back the stored "5" and leaves the invalid mark standing. As nothing was
    // stored, no action is sent.
    field->setAccpectingInvalidValuesWhenFinishingEditing(false);
    click(field);
    type("4x");
    pressReturn();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(testUtf8(field->getTitle()), "5");
    EXPECT_TRUE(field->hasInvalidIndicator());
    EXPECT_NE(field->getInvalidIndicatorInfo(), nullptr);
    EXPECT_EQ(actions(), 0u);
    // Forced finishing reports, once.
    click(field);
    type("4y");
    // Passing true sends the action even though the refused "4y" leaves the title at "5".
    field->_finishEditing(true);
    EXPECT_EQ(testUtf8(field->getTitle()), "5");
    EXPECT_EQ(actions(), 1u);
    // Relative editing is not validated that way: logged, then computed.
    field->setRelativeEditingEnabled(true);
    // Has to exist before the editing starts, since the message appears when Return finishes it.
    LogCapture log;
    click(field);
    type("200%");
    pressReturn();
    EXPECT_TRUE(log.contains(
        "isAccpectingInvalidValuesWhenFinishingEditing() == NO and isRelativeEditingEnabled() == YES is not implemented"));
    EXPECT_EQ(testUtf8(field->getTitle()), "10");
    EXPECT_FALSE(field->hasInvalidIndicator());
}

TEST_F(TextFieldTest, TypingPostsTheEditorAndSendsActionsWhenAsked)
{
    KTTextField* field = addField("");
    KTRef<TestEditorObserver> observer = KTRef<TestEditorObserver>::adopt(KTNewObject<TestEditorObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(
        observer.get(), KTSTR("KTTextFieldFieldEditorDidReplaceStringNotification"), nullptr);
    // Two characters typed give two notifications and two actions, without Return being pressed.
    // The notification names the field as its sender and carries the editor in its user info.
    field->setSendingActionsWhileTyping(true);
    click(field);
    type("ab");
    // Unregistered before the first assertion, because a failing ASSERT leaves the test at once
    // and the shared centre would keep an observer that is about to go away.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    ASSERT_EQ(observer->editors.size(), 2u);
    EXPECT_EQ(observer->editors[0], editor());
    EXPECT_EQ(observer->senders[0], field);
    EXPECT_EQ(actions(), 2u);
}

TEST_F(TextFieldTest, ValuesGoThroughTheFormatterOrTheStandardOne)
{
    KTTextField* field = addField("");
    // The field has no formatter yet, so a number is turned into text by the string class's
    // standard formatter, while a string is stored as it is.
    field->setObjectValue(KTNumber::createWithFloatValue(2.5f));
    EXPECT_EQ(testUtf8(field->getTitle()), testUtf8(KTString::getStandardFormatter()->getStringForFloatValue(2.5f)));
    field->setObjectValue(utf8("text"));
    EXPECT_EQ(testUtf8(field->getTitle()), "text");
    EXPECT_EQ(testUtf8(KTCast<KTString>(field->getObjectValue())), "text");
    LogCapture log;
    // A colour is neither a number nor a string: the field logs one line and keeps the title it
    // had.
    field->setObjectValue(KTColor::createWithRGBValues(0, 0, 0));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("TextField: Cannot set value '", 0), 0u);
    EXPECT_EQ(testUtf8(field->getTitle()), "text");
    // After setting null the value reads back as null and not as an empty string.
    field->setObjectValue(nullptr);
    EXPECT_EQ(field->getObjectValue(), nullptr);
    field->setFormatter(formatter.get());
    field->setIntValue(42);
    EXPECT_EQ(testUtf8(field->getTitle()), "42");
    EXPECT_EQ(field->getIntValue(), 42);
}

TEST_F(TextFieldTest, RemovingAnEditingFieldCommitsIt)
{
    KTTextField* field = addField("1");
    // The window's tree gives up the field on removal, and the checks afterwards still need it.
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
    click(field);
    type("8");
    // The removal itself finishes the editing, so the typed "8" is stored and reported without
    // Return.
    field->removeFromSuperview();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(testUtf8(field->getTitle()), "8");
    EXPECT_EQ(actions(), 1u);
}

KTData* archiveOf(KTObject* object)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(object);
}

// The cast yields null when the root is not a text field, which the caller checks before reading
// from it.
KTTextField* unarchiveField(KTData* data)
{
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    return KTCast<KTTextField>(unarchiver->getRootObjectForData(data));
}

TEST_F(TextFieldTest, TheArchiveKeepsItsValuesAndOlderVersionsTheirDefaults)
{
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    field->setTitle(utf8("7"));
    field->setFormatter(formatter.get());
    field->setDragAndEditEnabled(true);
    field->setBordered(false);
    field->setEditable(false);
    KTClassDescription* description = KTTextField::getClassDescriptionOfClass();
    // Fixes the version the table below was written for. When the class gets a new version, this
    // fails until the table and the version set back in the loop are brought up to date.
    ASSERT_EQ(description->getVersion(), 2);
    // Border and editable are both off in the field, so a true on reading can only be a default.
    // Version 2 keeps both; version 1 keeps the border but not editable, which comes back as true;
    // version 0 keeps neither.
    const struct {
        int version;
        bool bordered, editable;
    } cases[] = {{2, false, false}, {1, false, true}, {0, true, true}};
    for (const auto& c : cases) {
        // Lowering the version makes the archiver write the older form. It goes back to 2 before
        // reading, so old data meets the current class, and before the assertion, so that a
        // failure cannot leave the shared description changed for later tests.
        description->setVersion(c.version);
        KTData* data = archiveOf(field.get());
        description->setVersion(2);
        KTTextField* read = unarchiveField(data);
        ASSERT_NE(read, nullptr) << c.version;
        // The formatter must come back as its own class and not merely as a number formatter,
        // whatever the version.
        EXPECT_NE(KTCast<TestDigitsFormatter>(read->getFormatter()), nullptr) << c.version;
        EXPECT_TRUE(read->isDragAndEditEnabled()) << c.version;
        EXPECT_EQ(read->isBordered(), c.bordered) << c.version;
        EXPECT_EQ(read->isEditable(), c.editable) << c.version;
        EXPECT_EQ(testUtf8(read->getTitle()), "7") << c.version;
        EXPECT_EQ(read->getControlType(), KTControlTypeTextField) << c.version;
    }
}

} // namespace
