// The control association and a bound text field in a headless window: the
// association is the field's text-view delegate, keeps typed text while the
// field edits, validates while typing and before the focus leaves, makes the
// field editable or read-only and gives its number formatter a range; a
// bound pull-down button; a display group's first responder for new objects.
#include "Bindings/KTBindingsTestSupport.h"
#include "Support/KTObjectTestSupport.h"
#include "Text/KTTextViewTestSupport.h"

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Puts a text field into the headless window of TextViewTest and binds it to a group of two items.
// Tests work from both ends: keys go in through the window as they would from a user, and model
// changes go in through the items and a refresh.
class ControlAssocTextFieldTest : public TextViewTest {
protected:
    KTRef<KTDisplayGroup> group = make<KTDisplayGroup>();
    KTRef<KTControlAssoc> association = make<KTControlAssoc>();
    KTRef<KTTextField> field = make<KTTextField>();
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");

    // The base class comes first because it supplies the window. The field has to be in that
    // window before a test edits, since keys are delivered there and the editor becomes first
    // responder of its root view.
    void SetUp() override
    {
        TextViewTest::SetUp();
        group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        group->setObjects(KTList::createWithObjects(a, b, nullptr));
        field->setFrame(KTMakeRect(20, 20, 100, 22));
        field->setValueForKey(dejaVuSans(12), KTSTR("font"));
        window->addView(field.get());
        association->setObject(field.get());
    }
    // Mirrors SetUp: the association lets go of field and group while the window still exists, and
    // the base class is torn down last.
    void TearDown() override
    {
        association->breakConnection();
        association->unbind();
        group->responderHierarchyWillBeReleased();
        TextViewTest::TearDown();
    }
    void bind(const char* aspect, const char* key)
    {
        association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), KTString::createWithCString(key), group.get());
    }
    void establish()
    {
        association->establishConnection();
        group->updateAssociations();
    }
    // Sends one key-down per byte, so the text has to be ASCII: a character of several UTF-8 bytes
    // would arrive as several wrong keys.
    void type(const char* characters)
    {
        for (const char* c = characters; *c; ++c)
            headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), uint32_t(*c), uint32_t(*c), uint32_t(*c)));
    }
    // Return ends the edit, which is when typed text is written to the model.
    void pressReturn()
    {
        headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), Platform::KeySymbol::Return, '\r', '\r'));
    }
    std::string shown() { return testUtf8(field->getTitle()); }
};

} // namespace

TEST_F(ControlAssocTextFieldTest, TheAssociationIsTheBoundFieldsTextViewDelegateWhileEstablished)
{
    bind("value", "title");
    establish();
    // The cast compares the association as the delegate type; its address in that role may differ
    // from the address of the object itself.
    EXPECT_EQ(field->getTextViewDelegate(), static_cast<KTTextViewDelegate*>(association.get()));
    EXPECT_EQ(shown(), "a");
    association->breakConnection();
    EXPECT_EQ(field->getTextViewDelegate(), nullptr);
}

// A window that closes without its group telling the association still frees
// both: the field lets go of the association in each of its roles.
TEST_F(ControlAssocTextFieldTest, ReleasingTheFieldsHierarchyLetsGoOfTheEstablishedAssociation)
{
    bind("value", "title");
    establish();
    // Makes sure there is a tie to undo; otherwise the null checks below would also pass for a
    // field that was never connected.
    ASSERT_EQ(field->getResponder(), static_cast<KTResponder*>(association.get()));
    // Sent to the field, not to the association. TearDown still breaks the connection later, then
    // with a field that has let go already.
    field->responderHierarchyWillBeReleased();
    EXPECT_EQ(field->getResponder(), nullptr);
    EXPECT_EQ(field->getTextViewDelegate(), nullptr) << "the delegate would hold the association, and it the field";
}

TEST_F(ControlAssocTextFieldTest, TypedTextSurvivesModelChangesWhileTheFieldEditsAndIsReplacedAfterwards)
{
    bind("value", "title");
    establish();
    association->startEditing();
    ASSERT_TRUE(field->isEditing());
    type("xy");
    EXPECT_TRUE(association->hasPendingTextEdit());
    // The text is "xy" and not "axy": typing replaces the title the edit started with.
    EXPECT_EQ(shown(), "xy");

    // Another editor changes the model meanwhile: the typing stays.
    KTAssign(a->_title, KTSTR("from elsewhere"));
    group->updateAssociations();
    EXPECT_EQ(shown(), "xy");
    EXPECT_STREQ(a->_title->getCString(), "from elsewhere") << "nothing is written while typing";

    // Ending the edit writes the typed text; afterwards model values show again.
    pressReturn();
    EXPECT_FALSE(field->isEditing());
    EXPECT_STREQ(a->_title->getCString(), "xy");
    KTAssign(a->_title, KTSTR("later"));
    group->updateAssociations();
    EXPECT_EQ(shown(), "later");
    // The pending edit is what holds model values back, so it has to be cleared once the text is
    // written; otherwise "later" would not have been shown.
    EXPECT_FALSE(association->hasPendingTextEdit());
}

TEST_F(ControlAssocTextFieldTest, AFieldThatEditsWithoutTypingFollowsTheModel)
{
    bind("value", "title");
    establish();
    // Editing starts but no key is typed, so there is no pending edit to protect and the refresh
    // may replace the text.
    association->startEditing();
    ASSERT_TRUE(field->isEditing());
    KTAssign(a->_title, KTSTR("new"));
    group->updateAssociations();
    EXPECT_EQ(shown(), "new");
}

TEST_F(ControlAssocTextFieldTest, TextThatDoesNotValidateIsMarkedWhileTypingAndKeepsTheFocus)
{
    bind("value", "title");
    establish();
    association->startEditing();
    ASSERT_TRUE(field->isEditing());
    KTTextView* editor = field->getEditor();
    // "invalid" is the title the items refuse when asked to validate it.
    type("invalid");
    EXPECT_TRUE(field->isInvalidIndicatorShown());
    KTDictionary* reason = nullptr;
    // Asked directly first, with a place for the reason, and then through the window below: the
    // delegate's refusal has to stop the real change of focus as well.
    EXPECT_FALSE(association->textViewWillResignFirstResponder(editor, &reason));
    EXPECT_FALSE(window->getRootView()->setFirstResponder(nullptr)) << "the editor stays first responder";
    EXPECT_TRUE(field->isEditing());
    EXPECT_STREQ(a->_title->getCString(), "a");

    // Added to the refused text this gives "invalid!", which the item accepts, so both the mark
    // and the hold on the focus go away.
    type("!");
    EXPECT_FALSE(field->isInvalidIndicatorShown()) << "valid again";
    EXPECT_TRUE(association->textViewWillResignFirstResponder(editor, nullptr));

    // A field that does not validate while typing shows nothing.
    field->setValidatingWhileTyping(false);
    field->setTitle(KTSTR("invalid"));
    // Title and delegate call together take the place of typing: the text is again one that is
    // refused, and the switch alone keeps the mark away.
    association->textViewDidReplaceString(editor);
    EXPECT_FALSE(field->isInvalidIndicatorShown());
}

TEST_F(ControlAssocTextFieldTest, EditableFollowsTheAspectAndThePermissionToEdit)
{
    KTRef<TestEditingContext> context = make<TestEditingContext>();
    group->setEditingContext(context.get());
    bind("value", "title");
    bind("editable", "enabled");
    establish();
    // Both conditions have to hold: the bound "editable" value is true, and the editing context
    // lets the key of the "value" aspect be edited. The last case has the first without the
    // second. An empty refusedKey refuses none of the keys used here.
    struct Case {
        const char* name;
        KTObject* editable;
        const char* refusedKey;
        bool expected;
    } cases[] = {
        {"editable", KTNumber::createWithBoolValue(true), "", true},
        {"read-only", KTNumber::createWithBoolValue(false), "", false},
        {"nil", nullptr, "", false},
        {"the title may not be edited", KTNumber::createWithBoolValue(true), "title", false},
    };
    for (const Case& c : cases) {
        KTAssign(a->_enabled, c.editable);
        context->refusedEditKey = c.refusedKey;
        group->updateAssociations();
        EXPECT_EQ(field->isEditable(), c.expected) << c.name;
        EXPECT_EQ(association->canEdit(), c.expected) << c.name;
        // Tried in the refused cases too, where it has to leave the field alone.
        association->startEditing();
        EXPECT_EQ(field->isEditing(), c.expected) << c.name;
        // Ends an edit this case has started, so the next case begins with a field that does not
        // edit.
        window->getRootView()->setFirstResponder(nullptr);
    }
}

TEST_F(ControlAssocTextFieldTest, RangesReachTheFieldsNumberFormatterAndIgnoreStrings)
{
    KTRef<KTNumberFormatter> formatter = make<KTNumberFormatter>();
    // Starting from -1 to 1 makes a range that was never passed on show up as a failure.
    formatter->setMinFloatValue(-1);
    formatter->setMaxFloatValue(1);
    field->setFormatter(formatter.get());
    bind("minValue", "count");
    bind("maxValue", "enabled");
    a->_count = -40;
    KTAssign(a->_enabled, KTNumber::createWithFloatValue(60));
    establish();
    EXPECT_FLOAT_EQ(formatter->getMinFloatValue(), -40);
    EXPECT_FLOAT_EQ(formatter->getMaxFloatValue(), 60);

    KTAssign(a->_enabled, KTSTR("90"));
    group->updateAssociations();
    EXPECT_FLOAT_EQ(formatter->getMaxFloatValue(), 60) << "a string is ignored";

    // A field with a formatter of another kind keeps it unchanged.
    field->setFormatter(nullptr);
    group->updateAssociations();
    EXPECT_EQ(field->getFormatter(), nullptr);
}

TEST_F(ControlAssocTextFieldTest, ABoundPullDownButtonWithoutSelectionShowsNothingAndIsDisabled)
{
    KTRef<KTPullDownButton> pullDown = make<KTPullDownButton>();
    KTRef<KTControlAssoc> bound = make<KTControlAssoc>();
    bound->setObject(pullDown.get());
    bound->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), group.get());
    bound->establishConnection();
    // Needed because the group has autoselected a; an empty list clears that selection.
    group->setSelectedObjects(KTList::getEmptyList());
    group->updateAssociations();
    EXPECT_FALSE(pullDown->isEnabled());
    // Both a missing object value and a value of 0 count as showing nothing.
    EXPECT_EQ(pullDown->getObjectValue() ? pullDown->getIntValue() : 0, 0);

    group->setSelectedObject(b);
    group->updateAssociations();
    EXPECT_TRUE(pullDown->isEnabled());
    EXPECT_EQ(testUtf8(pullDown->getTitle()), "b");
    // This association is local to the test, so TearDown does not take it apart.
    bound->breakConnection();
    bound->unbind();
}

TEST_F(ControlAssocTextFieldTest, AnAddedObjectSendsTheKeyboardToTheGroupsFirstResponderForNewObjects)
{
    // No association is established in this test: the group itself moves the keyboard when an
    // object is added.
    group->setNewObjectFirstResponder(field.get());
    group->performAdd(TestItem::create("c"));
    EXPECT_TRUE(field->isEditing());
    // While a field edits, the first responder is its editor, not the field.
    EXPECT_EQ(window->getRootView()->getFirstResponder(), field->getEditor());

    // Inserting does the same; without such a view the focus stays.
    window->getRootView()->setFirstResponder(nullptr);
    group->setNewObjectFirstResponder(nullptr);
    group->performInsertAtIndex(TestItem::create("d"), 0);
    EXPECT_FALSE(field->isEditing());
}
