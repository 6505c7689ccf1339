// The title associations: a control's value and enabled state from the
// selected object, a pop-up's item titles from the displayed objects, and
// titles composed from a format, formatters and a null title, with formats
// that do not fit their values refused.
#include "Bindings/KTBindingsTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTTitleAssoc.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"

#include <gtest/gtest.h>

namespace {

class TitleAssocTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    LogCapture log;
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    std::vector<KTRef<KTAssociation>> associations;
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");

    void SetUp() override
    {
        group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        group->setEmptySelectionAllowed(true);
        group->setObjects(KTList::createWithObjects(c, a, b, nullptr));
    }
    void TearDown() override
    {
        for (auto& association : associations) {
            association->breakConnection();
            association->unbind();
        }
        group->responderHierarchyWillBeReleased();
    }
    template <class Kind>
    Kind* make(KTObject* object, std::initializer_list<std::pair<const char*, const char*>> bindings)
    {
        Kind* association = KTNewObject<Kind>();
        associations.push_back(KTRef<KTAssociation>::adopt(association));
        association->setObject(object);
        for (const auto& binding : bindings)
            association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(binding.first), KTString::createWithCString(binding.second),
                group.get());
        return association;
    }
    void refresh(KTAssociation* association)
    {
        association->establishConnection();
        group->updateAssociations();
    }
};

TEST_F(TitleAssocTest, AControlShowsTheSelectedValueAndKeepsItsEnabledStateWithoutSelection)
{
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    label->setEnabled(false);
    auto* association = make<KTTitleAssoc>(label.get(), {{"value", "title"}});
    group->setSelectedObject(a);
    refresh(association);
    EXPECT_EQ(testUtf8(label->getStringValue()), "a");
    EXPECT_FALSE(label->isEnabled()) << "an unbound enabled aspect leaves the state alone";
    group->setSelectedObjects(KTList::getEmptyList());
    EXPECT_EQ(testUtf8(label->getStringValue()), "") << "nil shows as the empty text";
    EXPECT_FALSE(label->isEnabled());

    KTRef<KTLabel> enabled = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    make<KTTitleAssoc>(enabled.get(), {{"value", "title"}, {"enabled", "enabled"}});
    KTAssign(a->_enabled, static_cast<KTObject*>(KTSTR("yes")));
    group->setSelectedObject(a);
    refresh(associations.back().get());
    EXPECT_TRUE(enabled->isEnabled()) << "a string counts as true";
}

TEST_F(TitleAssocTest, APopUpListsOneTitlePerDisplayedObjectInDisplayOrder)
{
    KTRef<KTPopUpButton> popUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    auto* association = make<KTTitlesAssoc>(popUp.get(), {{"values", "title"}});
    group->setSelectedObject(b);
    refresh(association);
    std::vector<std::string> titles;
    for (int i = 0; i < popUp->getItemCount(); ++i)
        titles.push_back(testUtf8(popUp->getItemTitleAtIndex(i)));
    EXPECT_EQ(titles, (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(TitleAssocTest, AFormattedTitleFillsTheFormatOrShowsTheNullTitle)
{
    KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    auto* association = make<KTFormattedTitleAssoc>(button.get(), {{"value1", "enabled"}, {"value2", "title"}});
    EXPECT_EQ(association->getValueAspectCount(), 3);
    association->setFormat(KTSTR("[%@|%@] 100%%"));
    group->setSelectedObject(a);
    refresh(association);
    EXPECT_EQ(testUtf8(button->getTitle()), "[|a] 100%") << "a null first value";

    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    association->setFormatterForAspect(formatter.get(), KTSTR("value1"));
    KTAssign(a->_enabled, static_cast<KTObject*>(KTNumber::createWithIntValue(7)));
    group->updateAssociations();
    EXPECT_EQ(testUtf8(button->getTitle()), "[" + testUtf8(formatter->getStringValueForObjectValue(a->_enabled)) + "|a] 100%");

    group->setSelectedObjects(KTList::getEmptyList());
    EXPECT_EQ(testUtf8(button->getTitle()), "") << "all null without a null title";
    association->setNullTitle(KTSTR("No %@ selection"));
    group->updateAssociations();
    EXPECT_EQ(testUtf8(button->getTitle()), "No %@ selection") << "the null title as it is";
}

TEST_F(TitleAssocTest, FormatsThatDoNotFitTheirValuesShowTheNullTitle)
{
    KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    auto* association = make<KTFormattedTitleAssoc>(button.get(), {{"value1", "title"}});
    association->setNullTitle(KTSTR("none"));
    group->setSelectedObject(a);
    refresh(association);
    for (const char* format : {"%@ %@", "%s", "%d%@", "%@ %", "%n"}) {
        association->setFormat(KTString::createWithCString(format));
        button->setTitle(KTSTR("before"));
        group->updateAssociations();
        EXPECT_EQ(testUtf8(button->getTitle()), "none") << format;
    }
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("KTFormattedTitleAssoc") != std::string::npos;
    EXPECT_TRUE(logged);
    association->setFormat(KTSTR("<%@>"));
    group->updateAssociations();
    EXPECT_EQ(testUtf8(button->getTitle()), "<a>");
}

TEST_F(TitleAssocTest, OnlyTheValuesBoundWithoutGapsCount)
{
    KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    auto* association = make<KTFormattedTitleAssoc>(button.get(), {});
    // As an archive may hold it: one binding, for "value2".
    KTRef<KTAssociationBinding> binding = KTRef<KTAssociationBinding>::adopt(KTNewObject<KTAssociationBinding>());
    binding->setAspect(KTSTR("value2"));
    binding->setKey(KTSTR("title"));
    binding->_displayGroup = group.get();
    association->getBindings()->addObject(binding.get());
    group->_addAssociation(association);
    association->setFormat(KTSTR("%@"));
    association->setNullTitle(KTSTR("none"));
    group->setSelectedObject(a);
    refresh(association);
    EXPECT_EQ(testUtf8(button->getTitle()), "none") << "value1 is unbound";
}

TEST_F(TitleAssocTest, MoreThanFiveValuesAreNotImplemented)
{
    KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    auto* association = make<KTFormattedTitleAssoc>(button.get(),
        {{"value1", "title"}, {"value2", "title"}, {"value3", "title"}, {"value4", "title"}, {"value5", "title"}, {"value6", "title"}});
    EXPECT_EQ(association->_getBindingCount(), 6);
    association->setFormat(KTSTR("%@"));
    button->setTitle(KTSTR("before"));
    group->setSelectedObject(a);
    association->establishConnection();
    KTException* failure = KTCatchException([&] { association->subjectChanged(); });
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->getName()->getCString(), "KTNotImplementedException");
    EXPECT_EQ(testUtf8(button->getTitle()), "before");
}

} // namespace
