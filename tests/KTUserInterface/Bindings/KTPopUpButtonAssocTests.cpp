// The pop-up button associations: objects listed behind a blank item and
// chosen by identity, an index, titles, and the selection variant that finds
// its list below the selected object and selects by equality.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTPopUpButtonAssoc.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"

#include <gtest/gtest.h>

namespace {

// One selected slot owns a folder with three items and the other slot has none, so moving the
// selection switches between a filled and an empty list. SetUp leaves the association attached to
// the pop-up but unbound and unconnected: a test binds its aspects first and calls establish()
// after that.
class PopUpAssocTest : public testing::Test {
protected:
    // Members are constructed in this order and destroyed in reverse, so the pool exists before
    // the objects created by the initializers below and outlives them.
    ScopedPool pool;
    HeadlessLoopScope loop;
    LogCapture log;
    KTRef<KTDisplayGroup> slots = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTPopUpButton> popUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    KTRef<KTPopUpButtonAssoc> association;
    TestSlot* slot = TestSlot::create("slot");
    TestSlot* other = TestSlot::create("other");
    TestFolder* folder = TestFolder::create("folder");
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");

    void SetUp() override
    {
        // The order fixes the indexes the tests expect: behind the blank item at 0 come a at 1, b
        // at 2 and c at 3.
        for (TestItem* item : {a, b, c})
            folder->addItem(item);
        slot->setValueForKey(folder, KTSTR("folder"));
        slots->setObjectClassDescription(TestSlot::getClassDescriptionOfClass());
        slots->setObjects(KTList::createWithObjects(slot, other, nullptr));
        slots->setSelectedObject(slot);
        use(KTNewObject<KTPopUpButtonAssoc>());
    }
    void TearDown() override
    {
        // The connection is broken while the bindings still exist, then they are removed, and the
        // group they point to goes last.
        association->breakConnection();
        association->unbind();
        slots->responderHierarchyWillBeReleased();
    }
    void use(KTPopUpButtonAssoc* made)
    {
        // Replacing the association drops the fixture's reference to the previous one without
        // breaking or unbinding it, so a test that wants another kind must call this before
        // bind().
        association = KTRef<KTPopUpButtonAssoc>::adopt(made);
        association->setObject(popUp.get());
    }
    void bind(const char* aspect, const char* key)
    {
        // A null key is passed on as null, not as an empty string.
        association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), key ? KTString::createWithCString(key) : nullptr,
            slots.get());
    }
    void establish()
    {
        // Connecting comes first, so that the group's update reaches a connected association; the
        // tests read the pop-up right after this call.
        association->establishConnection();
        slots->updateAssociations();
    }
    std::vector<std::string> items()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < popUp->getItemCount(); ++i)
            titles.push_back(popUp->getItemTitleAtIndex(i)->getCString());
        return titles;
    }
    void choose(int index)
    {
        // Setting the index changes just the control. The model is written by the action, which
        // goes to the association as the pop-up's responder, so the connection must be established
        // before.
        popUp->setSelectedIndex(index);
        popUp->sendAction();
    }
    bool logged(const std::string& prefix)
    {
        // rfind with start position 0 can match at the beginning of the line and nowhere else,
        // which makes this a prefix test.
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

} // namespace

TEST_F(PopUpAssocTest, TheKindsDescribeThemselves)
{
    EXPECT_STREQ(association->getName()->getCString(), "PopUpButton");
    EXPECT_EQ(stringsOf(association->getAspects()), (std::vector<std::string>{"value", "objects", "titles"}));
    EXPECT_TRUE(association->isValidForObject(popUp.get()));
    EXPECT_FALSE(association->isValidForObject(a));
    EXPECT_TRUE(association->isNullAllowed());
    EXPECT_STREQ(association->getTitleForNullValue()->getCString(), " ");

    // The selection variant has no titles aspect and reloads its items on subject changes unless
    // told otherwise.
    KTRef<KTPopUpButtonSelectionAssoc> selection = KTRef<KTPopUpButtonSelectionAssoc>::adopt(KTNewObject<KTPopUpButtonSelectionAssoc>());
    EXPECT_STREQ(selection->getName()->getCString(), "Selection");
    EXPECT_EQ(stringsOf(selection->getAspects()), (std::vector<std::string>{"value", "objects"}));
    EXPECT_TRUE(selection->shouldLoadItemsOnSubjectChanged());
    EXPECT_TRUE(KTPopUpButtonAssoc::getClassDescriptionOfClass()->getActionNames()->containsObject(KTSTR("popUpButtonChanged")));

    bind("value", "count");
    association->establishConnection();
    EXPECT_EQ(popUp->getResponder(), association.get());
    EXPECT_STREQ(popUp->getActionName()->getCString(), "popUpButtonChanged");
    // Breaking must clear both the responder and the action name, or the pop-up would go on
    // sending to an association that is no longer connected.
    association->breakConnection();
    EXPECT_EQ(popUp->getResponder(), nullptr);
    EXPECT_EQ(popUp->getActionName(), nullptr);
}

TEST_F(PopUpAssocTest, ObjectsModeListsTheToManyOfTheToOneAndTitlesByTheRest)
{
    bind("value", "choice");
    // The path is read in three parts: folder leads to one object, items is the list below it, and
    // title labels each entry.
    bind("objects", "folder.items.title");
    establish();
    EXPECT_EQ(items(), (std::vector<std::string>{" ", "a", "b", "c"}));
    EXPECT_EQ(popUp->getSelectedIndex(), 0) << "no value: the blank item";
    EXPECT_TRUE(popUp->isEnabled());

    // b is the second item, and the blank item shifts it to index 2.
    slot->setValueForKey(b, KTSTR("choice"));
    slots->updateAssociations();
    EXPECT_EQ(popUp->getSelectedIndex(), 2);

    choose(3);
    EXPECT_EQ(slot->_choice, c);
    EXPECT_EQ(popUp->getSelectedIndex(), 3);
    // Index 0 maps to null, so an existing choice can be taken away again; c was written just
    // before.
    choose(0);
    EXPECT_EQ(slot->_choice, nullptr) << "the blank item writes no object";

    slots->setSelectedObject(other);
    EXPECT_EQ(items(), (std::vector<std::string>{" "})) << "the other slot has no folder: only the blank item";
    // The path does name a title, so an empty list must not be reported as a missing one.
    EXPECT_FALSE(log.contains("KTPopUpButtonAssoc::objects: no title in key path"));
}

TEST_F(PopUpAssocTest, ObjectsModeNeedsAnIdenticalValueAndSaysWhyNot)
{
    TestFolder* equalFolder = TestFolder::create("equal");
    // Items created with the same title compare equal here while remaining different objects,
    // which lets the test separate equality from identity.
    TestEqualItem* listed = TestEqualItem::create("b");
    equalFolder->addItem(TestEqualItem::create("a"));
    equalFolder->addItem(listed);
    slot->setValueForKey(equalFolder, KTSTR("folder"));
    slot->setValueForKey(listed, KTSTR("choice"));
    bind("value", "choice");
    bind("objects", "folder.items.title");
    establish();
    EXPECT_EQ(popUp->getSelectedIndex(), 2);
    EXPECT_FALSE(logged("KTPopUpButtonAssoc: Object"));

    // This object equals the listed one but is another instance. The selection becomes -1 and not
    // 0, because the blank item stands for a null value and the value here is not null.
    slot->setValueForKey(TestEqualItem::create("b"), KTSTR("choice"));
    slots->updateAssociations();
    EXPECT_EQ(popUp->getSelectedIndex(), -1) << "equal is not enough";
    EXPECT_TRUE(logged("KTPopUpButtonAssoc: Object "));
    // The text is searched inside the lines because logged() looks at their beginning alone.
    bool unregistered = false;
    for (const std::string& line : log.lines())
        unregistered = unregistered || line.find("not registered within an editing context") != std::string::npos;
    EXPECT_TRUE(unregistered);
    // Three entries are the blank item plus the two listed objects.
    EXPECT_EQ(items().size(), 3u) << "the pop-up stays usable";
}

TEST_F(PopUpAssocTest, ObjectsKeyPathsWithoutRelationshipOrTitle)
{
    // Without a to-many relationship the group's displayed objects are the list.
    bind("value", "choice");
    bind("objects", "title");
    establish();
    EXPECT_EQ(items(), (std::vector<std::string>{" ", "slot", "other"}));
    // The same association is bound again below, so the first connection and its bindings have to
    // go first.
    association->breakConnection();
    association->unbind();

    bind("value", "choice");
    // The path ends at the relationship, so nothing is left to label the entries. Although the
    // folder holds three items, just the blank one appears.
    bind("objects", "folder.items");
    establish();
    EXPECT_TRUE(log.contains("KTPopUpButtonAssoc::objects: no title in key path"));
    EXPECT_EQ(items(), (std::vector<std::string>{" "}));
}

TEST_F(PopUpAssocTest, IndexModeSelectsAndWritesTheIndex)
{
    popUp->setItemTitles(KTList::createWithObjects(KTSTR("zero"), KTSTR("one"), KTSTR("two"), nullptr));
    // The field is set before establish(), so the first update already finds 2.
    slot->_count = 2;
    bind("value", "count");
    establish();
    EXPECT_EQ(popUp->getSelectedIndex(), 2);
    // Without an objects binding no blank item is inserted, so index 2 is the title "two" itself.
    EXPECT_EQ(items().size(), 3u) << "the items stay the pop-up's own";
    choose(1);
    EXPECT_EQ(slot->_count, 1);

    // The terminating null is the first argument, which makes this an empty list.
    slots->setSelectedObjects(KTList::createWithObjects(nullptr));
    EXPECT_FALSE(popUp->isEnabled()) << "nothing selected";
}

TEST_F(PopUpAssocTest, TitlesModeSelectsByTitleOrNothing)
{
    // The titles stand in the opposite order to the group's objects: "slot" is at 1 here but at 0
    // in the group, so an expected index of 1 proves a match by title.
    popUp->setItemTitles(KTList::createWithObjects(KTSTR("other"), KTSTR("slot"), nullptr));
    bind("titles", "title");
    establish();
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    slot->setValueForKey(KTSTR("none of them"), KTSTR("title"));
    slots->updateAssociations();
    EXPECT_EQ(popUp->getSelectedIndex(), -1);

    // What is written back is the title string of the entry, not its index.
    choose(0);
    EXPECT_STREQ(slot->_title->getCString(), "other");
}

TEST_F(PopUpAssocTest, WithoutBindingsThePopUpIsDisabled)
{
    association->establishConnection();
    // Enabling the pop-up first makes sure that the disabled state below comes from
    // subjectChanged(), which is called by hand because nothing is bound to the group.
    popUp->setEnabled(true);
    association->subjectChanged();
    EXPECT_FALSE(popUp->isEnabled());
}

TEST_F(PopUpAssocTest, SelectionVariantFindsTheListBelowTheSelectedObjectAndSelectsByEquality)
{
    // The plain association from SetUp has not been bound yet and can simply be replaced.
    use(KTNewObject<KTPopUpButtonSelectionAssoc>());
    auto* selection = static_cast<KTPopUpButtonSelectionAssoc*>(association.get());
    TestOperator* is = TestOperator::create("is");
    TestOperator* contains = TestOperator::create("contains");
    slot->_operators->addObject(is);
    slot->_operators->addObject(contains);
    // The value is a second operator equal to the listed "contains". The plain association would
    // select nothing for it; this variant selects index 1, which has no blank item before it.
    slot->setValueForKey(TestOperator::create("contains"), KTSTR("operator"));
    bind("value", "operator");
    bind("objects", "operators.title");
    establish();
    EXPECT_EQ(items(), (std::vector<std::string>{"is", "contains"}));
    EXPECT_STREQ(selection->getObjectsKey()->getCString(), "operators");
    EXPECT_STREQ(selection->getTitleKey()->getCString(), "title");
    EXPECT_EQ(popUp->getSelectedIndex(), 1) << "an equal operator selects";

    choose(0);
    // The listed instance itself is written, at its own index, since no blank item shifts the
    // list.
    EXPECT_EQ(slot->_operator, is);
}

TEST_F(PopUpAssocTest, SelectionVariantWithoutValueChangesNothing)
{
    use(KTNewObject<KTPopUpButtonSelectionAssoc>());
    slot->_operators->addObject(TestOperator::create("is"));
    slot->_operators->addObject(TestOperator::create("contains"));
    // Loading the items depends on the objects binding alone. A choice then has no key to write
    // to, and the slot's operator stays null.
    bind("objects", "operators.title");
    establish();
    EXPECT_EQ(items(), (std::vector<std::string>{"is", "contains"}));
    choose(1);
    EXPECT_EQ(slot->_operator, nullptr);
}

TEST_F(PopUpAssocTest, SelectionVariantLoadedOnceWritesOnlyAnIndexInsideTheCurrentList)
{
    use(KTNewObject<KTPopUpButtonSelectionAssoc>());
    auto* selection = static_cast<KTPopUpButtonSelectionAssoc*>(association.get());
    // This has to be set before establish(), which loads the items.
    selection->setShouldLoadItemsOnSubjectChanged(false);
    TestOperator* is = TestOperator::create("is");
    slot->_operators->addObject(is);
    slot->_operators->addObject(TestOperator::create("contains"));
    slot->_operators->addObject(TestOperator::create("begins with"));
    bind("value", "operator");
    bind("objects", "operators.title");
    establish();
    EXPECT_EQ(items().size(), 3u);

    // The list shrinks; the items loaded once stay.
    slot->_operators->removeObjectAtIndex(2);
    // Removing from the end, index 2 and then 1, leaves "is" as the single operator.
    slot->_operators->removeObjectAtIndex(1);
    slots->updateAssociations();
    EXPECT_EQ(items().size(), 3u);
    // Index 2 is valid among the three loaded items but not in the list, which now has one entry.
    // The index is therefore checked against the current list before writing.
    choose(2);
    EXPECT_EQ(slot->_operator, nullptr) << "beyond the list nothing is written";
    choose(0);
    EXPECT_EQ(slot->_operator, is);
}
