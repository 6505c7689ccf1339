// The text associations over a text view in a headless window: the empty,
// read-only view without selection, the view's own editability, pending
// edits written when the focus leaves, continuous writing, invalid text,
// and dictionaries edited as property-list text, Unicode included.
#include "Bindings/KTBindingsTestSupport.h"
#include "Text/KTTextViewTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTUserInterface/Bindings/KTTextAssoc.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <gtest/gtest.h>

namespace {

class TextAssocTest : public TextViewTest {
protected:
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTTextAssoc> association;
    KTTextView* view = nullptr;
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");

    void SetUp() override
    {
        TextViewTest::SetUp();
        group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        group->setEmptySelectionAllowed(true);
        group->setObjects(KTList::createWithObjects(a, b, nullptr));
        group->setSelectedObject(a);
        view = addTextView("");
    }
    void TearDown() override
    {
        if (association) {
            association->breakConnection();
            association->unbind();
        }
        group->responderHierarchyWillBeReleased();
        TextViewTest::TearDown();
    }
    void connect(KTTextAssoc* made, const char* key = "title")
    {
        association = KTRef<KTTextAssoc>::adopt(made);
        association->setObject(view);
        association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTString::createWithCString(key), group.get());
        association->establishConnection();
        group->updateAssociations();
    }
    // The whole text replaced as typing does it.
    void type(const char* text) { view->insertStringInRange(utf8(text), KTMakeRange(0, view->getString()->getLength())); }
    bool leave() { return view->willResignFirstResponder(); }
};

TEST_F(TextAssocTest, WithoutSelectionTheViewIsEmptyAndReadOnly)
{
    connect(KTNewObject<KTTextAssoc>());
    EXPECT_EQ(textOf(view), "a");
    EXPECT_TRUE(view->isEditable());
    group->setSelectedObjects(KTList::getEmptyList());
    EXPECT_EQ(textOf(view), "");
    EXPECT_FALSE(view->isEditable());
    KTColor* expected = appearance->getControlBackgroundColor(KTControlTypeTextField, false, false);
    ASSERT_TRUE(view->getBackgroundColor());
    EXPECT_TRUE(view->getBackgroundColor()->isEqualTo(expected)) << "the non-editable colour";
}

TEST_F(TextAssocTest, AnUnboundEnabledKeepsTheViewsOwnReadOnlyState)
{
    view->setEditable(false);
    connect(KTNewObject<KTTextAssoc>());
    EXPECT_FALSE(view->isEditable());
    group->setSelectedObject(b);
    EXPECT_EQ(textOf(view), "b");
    EXPECT_FALSE(view->isEditable());
}

TEST_F(TextAssocTest, APendingEditSurvivesModelChangesAndIsWrittenWhenTheFocusLeaves)
{
    connect(KTNewObject<KTTextAssoc>());
    type("typed");
    EXPECT_TRUE(association->hasPendingTextEdit());
    EXPECT_EQ(testUtf8(a->_title), "a") << "nothing written while typing";
    group->takeValueForKeyAtSelectedIndex(KTSTR("model"), KTSTR("title"));
    EXPECT_EQ(textOf(view), "typed");
    EXPECT_TRUE(leave());
    EXPECT_EQ(testUtf8(a->_title), "typed");
    EXPECT_FALSE(association->hasPendingTextEdit());

    type("invalid");
    EXPECT_TRUE(view->hasInvalidIndicator()) << "marked while typing";
    EXPECT_FALSE(leave()) << "invalid text keeps the focus";
    EXPECT_EQ(testUtf8(a->_title), "typed");
}

TEST_F(TextAssocTest, ContinuousModeWritesEveryValidChange)
{
    auto* made = KTNewObject<KTTextAssoc>();
    made->setTakesValuesContinuously(true);
    connect(made);
    type("ab");
    EXPECT_EQ(testUtf8(a->_title), "ab");
    type("invalid");
    EXPECT_EQ(testUtf8(a->_title), "ab") << "an invalid intermediate text writes nothing";
    type("abc");
    EXPECT_EQ(testUtf8(a->_title), "abc");
    EXPECT_FALSE(association->hasPendingTextEdit());
}

TEST_F(TextAssocTest, DictionaryTextIsWrittenAsTheObjectItDescribes)
{
    connect(KTNewObject<KTDictionaryTextAssoc>(), "enabled");
    EXPECT_STREQ(association->getName()->getCString(), "Dictionary Text");
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"{ a = b; }", true}, {"", false}, {"{ a = b;", false}, {"word", true}, {"{ name = \"Grüße ♪\"; }", true}};
    for (const Case& c : cases) {
        type(c.text);
        EXPECT_EQ(view->hasInvalidIndicator(), !c.valid) << c.text;
        EXPECT_EQ(leave(), c.valid) << c.text;
    }
    auto* written = KTCast<KTDictionary>(a->_enabled);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->getCount(), 1);
    EXPECT_EQ(testUtf8(KTCast<KTString>(written->getObjectForKey(KTSTR("name")))), "Grüße ♪") << "the text survives as Unicode";

    type("{ a = b; }");
    EXPECT_TRUE(leave());
    written = KTCast<KTDictionary>(a->_enabled);
    ASSERT_TRUE(written);
    EXPECT_EQ(testUtf8(KTCast<KTString>(written->getObjectForKey(KTSTR("a")))), "b");
}

TEST_F(TextAssocTest, DictionaryTextFollowsTheModelAndDropsAPendingEdit)
{
    KTAssign(a->_enabled, static_cast<KTObject*>(KTDictionary::createWithObjectsAndKeys(KTSTR("1"), KTSTR("k"), nullptr)));
    connect(KTNewObject<KTDictionaryTextAssoc>(), "enabled");
    const std::string shown = textOf(view);
    EXPECT_NE(shown.find("k"), std::string::npos);
    type("{ typed = 1; }");
    group->objectDidChange(a, KTSTR("enabled"));
    EXPECT_EQ(textOf(view), shown) << "the model's value replaces the typing";
    EXPECT_TRUE(leave());
    EXPECT_EQ(KTCast<KTDictionary>(a->_enabled)->getObjectForKey(KTSTR("typed")), nullptr) << "the dropped edit is not written";

    group->setSelectedObject(b);
    EXPECT_EQ(textOf(view), shown) << "a nil value keeps the text";
}

} // namespace
