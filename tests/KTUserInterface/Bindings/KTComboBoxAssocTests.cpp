// The combo-box association: items from objects, titles and key paths, and
// the choice in each of the four modes both ways; editability, the wrong
// class for free text, and key paths through two to-many relationships.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTComboBoxAssoc.h"
#include "KTUserInterface/Controls/KTComboBox.h"

#include <gtest/gtest.h>

namespace {

// Counts the enabled states it is given.
class TestCountingComboBox : public KTComboBox {
    KT_DECLARE_CLASS(TestCountingComboBox)
public:
    // Counts the call and then passes it on, so the box behaves as usual while a test can tell
    // whether the association touched its enabled state.
    void setEnabled(bool flag) override
    {
        ++enabledCount;
        KTComboBox::setEnabled(flag);
    }
    int enabledCount = 0;
};

} // namespace

KT_IMPLEMENT_CLASS(TestCountingComboBox, KTComboBox)

namespace {

// Sets up two groups around one combo box: slots holds the single selected slot that choices are
// written into, and items holds the objects a list can offer. A test makes its bindings with bind
// and then calls establish.
class ComboBoxAssocTest : public testing::Test {
protected:
    // Declared first because members are initialised in declaration order and destroyed in
    // reverse: the slot and items created below are autoreleased into this pool and stay valid as
    // raw pointers until it goes.
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    KTRef<KTDisplayGroup> slots = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTDisplayGroup> items = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<TestCountingComboBox> box = KTRef<TestCountingComboBox>::adopt(KTNewObject<TestCountingComboBox>());
    KTRef<KTComboBoxAssoc> association = KTRef<KTComboBoxAssoc>::adopt(KTNewObject<KTComboBoxAssoc>());
    TestSlot* slot = TestSlot::create("slot");
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");

    void SetUp() override
    {
        slots->setObjectClassDescription(TestSlot::getClassDescriptionOfClass());
        slots->setObjects(KTList::createWithObjects(slot, nullptr));
        slots->setSelectedObject(slot);
        items->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        items->setObjects(KTList::createWithObjects(a, b, c, nullptr));
        association->setObject(box.get());
    }
    // Also runs after tests that have already broken and unbound the association themselves, so
    // both calls have to work on one that is no longer connected.
    void TearDown() override
    {
        association->breakConnection();
        association->unbind();
        slots->responderHierarchyWillBeReleased();
        items->responderHierarchyWillBeReleased();
    }
    void bind(const char* aspect, const char* key, KTDisplayGroup* group)
    {
        association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), key ? KTString::createWithCString(key) : nullptr,
            group);
    }
    // The mode is set before connecting, so the association finds it on its first update. The
    // update of slots then brings the slot's values into the box without waiting for the event
    // loop.
    void establish(KTComboBoxMode mode)
    {
        box->setMode(mode);
        association->establishConnection();
        slots->updateAssociations();
    }
    std::vector<std::string> titles() { return stringsOf(box->getItemTitles()); }
    // Copies the texts of the alerts recorded by the headless platform, where nobody could answer
    // a real dialog. They accumulate until clearShownAlerts is called.
    std::vector<std::string> alerts()
    {
        std::vector<std::string> texts;
        for (const Platform::AlertRequest& request : loop.headless()->getShownAlerts())
            texts.push_back(request.text);
        return texts;
    }
};

} // namespace

TEST_F(ComboBoxAssocTest, TheKindDescribesItselfAndInstallsItselfForAChoice)
{
    EXPECT_STREQ(association->getName()->getCString(), "KTComboBox");
    EXPECT_EQ(stringsOf(association->getAspects()),
        (std::vector<std::string>{"globalIDs", "unselectableTitle", "title", "titles", "objects", "value", "values", "enabled"}));
    // Signatures match the aspects above by position: the second, unselectableTitle, has A, and
    // the fifth, objects, has 1M.
    EXPECT_EQ(stringsOf(association->getAspectSignatures()), (std::vector<std::string>{"1M", "A", "A", "1M", "1M", "A", "1M", "A"}));
    EXPECT_TRUE(association->isValidForObject(box.get()));
    EXPECT_FALSE(association->isValidForObject(nullptr));
    EXPECT_TRUE(association->shouldResetComboBoxOnSubjectChanged());

    bind("objects", "title", items.get());
    association->establishConnection();
    EXPECT_EQ(box->getResponder(), nullptr) << "nothing to write into";
    association->breakConnection();
    // The objects binding survives breakConnection, so only values is added. It gives the choice a
    // destination, and now the association makes itself the box's responder.
    bind("values", "chosen", slots.get());
    association->establishConnection();
    EXPECT_EQ(box->getResponder(), association.get());
    EXPECT_STREQ(box->getActionName()->getCString(), "KTComboBoxAssocAction");
    association->breakConnection();
    EXPECT_EQ(box->getResponder(), nullptr);
    EXPECT_EQ(box->getActionName(), nullptr);
}

TEST_F(ComboBoxAssocTest, FreeTextShowsAndWritesTheString)
{
    bind("value", "title", slots.get());
    establish(KTComboBoxTextMode);
    EXPECT_STREQ(box->getStringValue()->getCString(), "slot");
    box->setStringValue(KTSTR("typed"));
    box->sendAction();
    EXPECT_STREQ(slot->_title->getCString(), "typed");

    // A null title shows as empty text and raises no alert, so null does not count as a value of
    // the wrong class.
    slot->setValueForKey(nullptr, KTSTR("title"));
    slots->updateAssociations();
    EXPECT_STREQ(box->getStringValue()->getCString(), "");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ComboBoxAssocTest, FreeTextOfTheWrongClassIsAnAlertAndKeepsTheText)
{
    // count reads as a number, which text mode refuses instead of converting. The box gets its
    // text before connecting, to show that the refused update leaves it alone.
    slot->_count = 7;
    box->setStringValue(KTSTR("kept"));
    bind("value", "count", slots.get());
    establish(KTComboBoxTextMode);
    EXPECT_EQ(alerts(), (std::vector<std::string>{"typemismatch on setting value by comboboxassociation with value key 'count'"}));
    EXPECT_STREQ(box->getStringValue()->getCString(), "kept");

    // Cleared so that the next expectation sees only the alert of the second connection.
    loop.headless()->clearShownAlerts();
    association->breakConnection();
    // The value binding to count is still in place. With objects bound as well, the message names
    // the objects key instead of the value key.
    bind("objects", "title", items.get());
    establish(KTComboBoxTextMode);
    EXPECT_EQ(alerts(), (std::vector<std::string>{"typemismatch on setting value by comboboxassociation with objects key 'title'"}));
}

TEST_F(ComboBoxAssocTest, IndexModeSelectsAndWritesTheIndexOfTheBoxesOwnItems)
{
    box->setItemTitles(KTList::createWithObjects(KTSTR("low"), KTSTR("mid"), KTSTR("high"), nullptr));
    slot->setValueForKey(nullptr, KTSTR("title"));
    bind("value", "count", slots.get());
    bind("objects", "title", items.get());
    establish(KTComboBoxIndexMode);
    EXPECT_EQ(titles(), (std::vector<std::string>{"low", "mid", "high"})) << "never rebuilt in this mode";
    // The slot's count starts at 0, which selects "low".
    EXPECT_EQ(box->getSelectedItemIndex(), 0);

    box->setSelectedItemIndex(2);
    box->sendAction();
    EXPECT_EQ(slot->_count, 2);
    EXPECT_EQ(box->getSelectedItemIndex(), 2);

    // The nullptr only ends the argument list, so this is an empty list and clears the selection.
    box->setSelectedItems(KTList::createWithObjects(nullptr));
    // Assigned directly, without updating the box, so that a write by the action would show as a
    // changed count.
    slot->_count = 1;
    box->sendAction();
    EXPECT_EQ(slot->_count, 1) << "nothing chosen: nothing written";

    // Three items allow the indexes 0 to 2; 9 gives -1 and is not clamped to the last item.
    slot->_count = 9;
    slots->updateAssociations();
    EXPECT_EQ(box->getSelectedItemIndex(), -1) << "an index beyond the items selects none";
}

TEST_F(ComboBoxAssocTest, IdentifierModeListsTheObjectsAndWritesTheChosenOne)
{
    bind("objects", "title", items.get());
    bind("value", "choice", slots.get());
    establish(KTComboBoxIdentifierMode);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b", "c"}));
    // _choice is still null, so no item is selected.
    EXPECT_EQ(box->getSelectedItemIndex(), -1);

    box->setSelectedItemIndex(1);
    box->sendAction();
    // The object behind the row is written, not its title or index: row 1 stands for b.
    EXPECT_EQ(slot->_choice, b);
    // Set through the key, not by assigning the field, because releaseObjects later releases
    // whatever _choice holds.
    slot->setValueForKey(c, KTSTR("choice"));
    slots->updateAssociations();
    EXPECT_EQ(box->getSelectedItemIdentifier(), c);
}

TEST_F(ComboBoxAssocTest, ObjectsBelowAToManyRelationshipOfTheSelectedObject)
{
    TestFolder* folder = TestFolder::create("folder");
    for (TestItem* item : {a, b})
        folder->addItem(item);
    slot->setValueForKey(folder, KTSTR("folder"));
    // The list comes from the selected slot, not from the group's own objects: its folder, then
    // the folder's items, then each title. items is the only to-many step on this path.
    bind("objects", "folder.items.title", slots.get());
    bind("value", "choice", slots.get());
    establish(KTComboBoxIdentifierMode);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b"}));

    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
    folders->setObjects(KTList::createWithObjects(folder, nullptr));
    KTRef<KTComboBoxAssoc> twice = KTRef<KTComboBoxAssoc>::adopt(KTNewObject<KTComboBoxAssoc>());
    twice->setObject(box.get());
    // This path crosses the to-many relationship items twice, once from the folder and again from
    // each item's folder.
    twice->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("items.folder.items.title"), folders.get());
    // Calls the rebuild directly, with no connection established, so the exception reaches the
    // test. The box listed a and b until now; those entries are removed before the raise and are
    // not put back.
    KTException* raised = KTCatchException([&] { twice->resetComboBox(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTInternalInconsistencyException");
    EXPECT_STREQ(raised->getReason()->getCString(),
        "multiple toMany relationships in keypath:items.folder.items.title for 'objects' aspect of KTComboBoxAssoc");
    EXPECT_TRUE(titles().empty()) << "the items stay removed";
    // TearDown knows nothing of this second association and its group, so they are taken down
    // here.
    twice->unbind();
    folders->responderHierarchyWillBeReleased();
}

TEST_F(ComboBoxAssocTest, SeveralItemsByIdentifiersOrByGlobalIdentifiers)
{
    bind("objects", "title", items.get());
    bind("values", "chosen", slots.get());
    // Stored before connecting, so the first update has to select b from the slot's list.
    slot->setValueForKey(KTList::createWithObjects(b, nullptr), KTSTR("chosen"));
    establish(KTComboBoxIdentifiersMode);
    EXPECT_EQ(box->getSelectedItemIdentifiers()->getCount(), 1);
    EXPECT_EQ(box->getSelectedItemIdentifier(), b);
    box->setSelectedItemIdentifiers(KTList::createWithObjects(a, c, nullptr));
    box->sendAction();
    ASSERT_NE(slot->_chosen, nullptr);
    EXPECT_EQ(titlesOf(slot->_chosen), (std::vector<std::string>{"a", "c"}));
    association->breakConnection();
    // Unbinding drops objects and values, so the second half starts afresh with globalIDs as the
    // destination of the choice.
    association->unbind();

    // The objects are replaced by ones that answer a global identifier, which this half stores in
    // place of the objects themselves.
    TestIdentifiedItem* x = TestIdentifiedItem::create("x");
    TestIdentifiedItem* y = TestIdentifiedItem::create("y");
    TestIdentifiedItem* z = TestIdentifiedItem::create("z");
    items->setObjects(KTList::createWithObjects(x, y, z, nullptr));
    bind("objects", "title", items.get());
    bind("globalIDs", "chosenIDs", slots.get());
    // The slot holds only z's identifier, yet the box reports the object z: the association
    // matches identifiers to the listed objects when reading and turns objects back into
    // identifiers when writing.
    slot->setValueForKey(KTList::createWithObjects(z->globalID, nullptr), KTSTR("chosenIDs"));
    establish(KTComboBoxIdentifiersMode);
    EXPECT_EQ(box->getSelectedItemIdentifier(), z);
    box->setSelectedItemIdentifiers(KTList::createWithObjects(x, y, nullptr));
    box->sendAction();
    ASSERT_NE(slot->_chosenIDs, nullptr);
    ASSERT_EQ(slot->_chosenIDs->getCount(), 2);
    // Compared by pointer: the slot must hold the items' own identifier objects, in the order x,
    // y.
    EXPECT_EQ(slot->_chosenIDs->getObjectAtIndex(0), x->globalID);
    EXPECT_EQ(slot->_chosenIDs->getObjectAtIndex(1), y->globalID);

    slot->setValueForKey(nullptr, KTSTR("chosenIDs"));
    // A null list of identifiers empties the selection, so the x and y chosen before do not
    // linger.
    slots->updateAssociations();
    EXPECT_EQ(box->getSelectedItems()->getCount(), 0);
}

TEST_F(ComboBoxAssocTest, TheUnselectableTitleIsLeftOut)
{
    slot->setValueForKey(KTList::createWithObjects(KTSTR("x"), KTSTR("y"), KTSTR("z"), nullptr), KTSTR("titles"));
    KTRef<KTDisplayGroup> excluded = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    excluded->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    // The excluded title is read from this group's single object: x, y, z without "y" leaves x and
    // z.
    excluded->setObjects(KTList::createWithObjects(TestItem::create("y"), nullptr));
    bind("titles", "titles", slots.get());
    bind("unselectableTitle", "title", excluded.get());
    bind("value", "title", slots.get());
    establish(KTComboBoxTextMode);
    EXPECT_EQ(titles(), (std::vector<std::string>{"x", "z"}));

    // With two objects the excluded title is nobody's.
    excluded->setObjects(KTList::createWithObjects(TestItem::create("y"), TestItem::create("x"), nullptr));
    slots->updateAssociations();
    EXPECT_EQ(titles(), (std::vector<std::string>{"x", "y", "z"}));
    association->breakConnection();
    // Done here as well as in TearDown because the local reference to the excluded group ends with
    // the test body, before TearDown runs.
    association->unbind();
    excluded->responderHierarchyWillBeReleased();
}

TEST_F(ComboBoxAssocTest, EditableFollowsTheSelectionOrEnabledAndEnabledIsNeverTouched)
{
    bind("objects", "title", items.get());
    bind("value", "choice", slots.get());
    establish(KTComboBoxIdentifierMode);
    EXPECT_TRUE(box->isEditable());
    // An empty list deselects the slot. The box has to follow without an explicit update of the
    // associations.
    slots->setSelectedObjects(KTList::createWithObjects(nullptr));
    EXPECT_FALSE(box->isEditable()) << "value bound, nothing selected";
    association->breakConnection();

    slots->setSelectedObject(slot);
    // enabled now decides: the slot is selected again, but its choice is null, so the box stays
    // uneditable.
    bind("enabled", "choice", slots.get());
    association->establishConnection();
    slots->updateAssociations();
    EXPECT_FALSE(box->isEditable()) << "enabled reads nil";
    // Any non-null object will do here; a is an item, not a boolean value.
    slot->setValueForKey(a, KTSTR("choice"));
    slots->updateAssociations();
    EXPECT_TRUE(box->isEditable()) << "enabled reads an object";
    // Both states above were reached through editability alone: setEnabled was not called once
    // since the box was created.
    EXPECT_EQ(box->enabledCount, 0);
}
