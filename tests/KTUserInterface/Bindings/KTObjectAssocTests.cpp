// The associations of objects that are not ordinary controls: a menu item
// performing a selector on the selection, a tab counting displayed objects,
// any object handed a group or a value, a find editor restricted to the
// objects related to another group's selection, and a group mirroring
// another.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Bindings/KTCustomAssoc.h"
#include "KTUserInterface/Bindings/KTMasterSyncAssoc.h"
#include "KTUserInterface/Bindings/KTMenuItemAssoc.h"
#include "KTUserInterface/Bindings/KTQualifierAssoc.h"
#include "KTUserInterface/Bindings/KTTabViewItemAssoc.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Views/KTTabView.h"

#include <gtest/gtest.h>

namespace {

// Each test makes its associations through make(), and TearDown() takes them apart again. The
// shared group holds a and b; tests that need another group create it locally and must detach
// their association from it before they return.
class ObjectAssocTest : public testing::Test {
protected:
    // Declared first and so destroyed last, after the loop, the log and the reference to the
    // group.
    ScopedPool pool;
    HeadlessLoopScope loop;
    LogCapture log;
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    // Owns one reference to each association made; the pointers that the tests hold are borrowed
    // from here.
    std::vector<KTAssociation*> made;

    void SetUp() override
    {
        group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        group->setObjects(KTList::createWithObjects(a, b, nullptr));
    }
    // Tests that have already broken and unbound an association send it through both calls once
    // more here, so the two must bear being repeated. The shared group is wound down after the
    // loop, when no association is bound to it any longer.
    void TearDown() override
    {
        for (KTAssociation* association : made) {
            association->breakConnection();
            association->unbind();
            association->release();
        }
        group->responderHierarchyWillBeReleased();
    }
    // The object may be null, as when a kind is merely asked to describe itself. The reference
    // from KTNewObject goes to the made list, so callers must not release the result.
    template <class Kind>
    Kind* make(KTObject* object)
    {
        Kind* association = KTNewObject<Kind>();
        association->setObject(object);
        made.push_back(association);
        return association;
    }
    // Gives an empty string for a null exception or a missing reason, so that a search in the
    // result fails as an ordinary check instead of crashing the test.
    static std::string reasonOf(KTException* exception)
    {
        return exception && exception->getReason() ? exception->getReason()->getCString() : "";
    }
};

} // namespace

TEST_F(ObjectAssocTest, TheKindsDescribeThemselves)
{
    // Aspects and signatures belong together by position: for "Custom", "value" has the signature
    // "1AM" and "displayGroup" the empty one. The order of the rows matters too, since the checks
    // after the loop pick associations by index.
    struct Case {
        KTAssociation* association;
        const char* name;
        std::vector<std::string> aspects;
        std::vector<std::string> signatures;
    } cases[] = {
        {make<KTMenuItemAssoc>(nullptr), "Menu Item", {"action"}, {""}},
        {make<KTTabViewItemAssoc>(nullptr), "TabView-Item", {"displayGroup"}, {""}},
        {make<KTCustomAssoc>(nullptr), "Custom", {"value", "displayGroup"}, {"1AM", ""}},
        {make<KTQualifierAssoc>(nullptr), "Additional Qualifier", {"displayGroup", "backrelation", "objects"}, {"", "1M", "1M"}},
        {make<KTMasterSyncAssoc>(nullptr), "Master Sync", {"displayGroup"}, {""}},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.association->getName()->getCString(), c.name);
        EXPECT_EQ(stringsOf(c.association->getAspects()), c.aspects) << c.name;
        EXPECT_EQ(stringsOf(c.association->getAspectSignatures()), c.signatures) << c.name;
        EXPECT_FALSE(c.association->isMultipleSelectionSupported()) << c.name;
    }
    // The item comes from a create function and is retained, whereas the editor comes from
    // KTNewObject and its reference is adopted. Exchanging the two would unbalance the count.
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("Touch"), KTSTR("none")));
    KTRef<KTQualifierEditor> editor = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    // Index 0 is the menu item kind, 2 the custom, 3 the qualifier and 4 the master sync kind. A
    // row inserted further up in the table shifts all of these.
    EXPECT_TRUE(cases[0].association->isValidForObject(item.get()));
    EXPECT_FALSE(cases[0].association->isValidForObject(editor.get()));
    EXPECT_TRUE(cases[2].association->isValidForObject(a)) << "any object";
    EXPECT_TRUE(cases[3].association->isValidForObject(editor.get()));
    EXPECT_FALSE(cases[3].association->isValidForObject(item.get()));
    EXPECT_TRUE(cases[4].association->isValidForObject(group.get()));
}

TEST_F(ObjectAssocTest, AMenuItemPerformsTheSelectorOnTheSelectionAndIsEnabledOnlyThen)
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("Touch"), KTSTR("none")));
    auto* association = make<KTMenuItemAssoc>(item.get());
    // The selector is what the selected objects perform. It is kept apart from the item's own
    // action name, which the association replaces when it connects.
    association->setSelector(KTSTR("touch"));
    association->bindAspectToKeyOfDisplayGroup(KTSTR("action"), nullptr, group.get());
    association->establishConnection();
    // The item's action "none" has given way to the association's own, with the association as
    // fixed responder, so the item calls it directly. The string must match letter for letter,
    // here and in validateActionName() below.
    EXPECT_STREQ(item->getActionName()->getCString(), "meunItemAssocAction");
    EXPECT_EQ(item->getFixedResponder(), association);

    group->setSelectedObjects(KTList::createWithObjects(nullptr));
    // Enabling is not pushed by the change of selection in this test; the item asks its responder
    // when autoenable() is called, hence the call after each change.
    item->autoenable();
    EXPECT_FALSE(item->isEnabled()) << "nothing selected";

    group->setSelectedObject(b);
    item->autoenable();
    EXPECT_TRUE(item->isEnabled());
    // The selector reaches b alone. The count of a shows that being in the group is not enough
    // without being selected.
    item->sendAction();
    EXPECT_EQ(b->touchCount, 1);
    EXPECT_EQ(a->touchCount, 0);

    KTRef<TestEditingContext> context = KTRef<TestEditingContext>::adopt(KTNewObject<TestEditingContext>());
    // The context refuses "touch", yet the question below is about the association's action name.
    // Validation therefore has to look through to the selector and ask whether the selected object
    // may perform it.
    context->refusedSelector = "touch";
    group->setEditingContext(context.get());
    EXPECT_FALSE(association->validateActionName(KTSTR("meunItemAssocAction"))) << "the selected object may not perform it";
    // Takes the context out of the group again before the local reference to it ends.
    group->setEditingContext(nullptr);

    association->breakConnection();
    // Breaking leaves the item without action and responder; the former action "none" is not put
    // back.
    EXPECT_EQ(item->getActionName(), nullptr);
    EXPECT_EQ(item->getFixedResponder(), nullptr);
}

TEST_F(ObjectAssocTest, MenuItemAndQualifierAssociationsRefuseOtherObjects)
{
    KTRef<KTControl> control = KTRef<KTControl>::adopt(KTNewObject<KTControl>());
    auto* menu = make<KTMenuItemAssoc>(control.get());
    // A wrong target is logged and leaves the association unestablished. Nothing is raised, and
    // the control keeps its null responder.
    menu->establishConnection();
    EXPECT_FALSE(menu->isEstablished());
    EXPECT_TRUE(log.contains("KTMenuItemAssoc requires a KTMenuItem"));
    EXPECT_EQ(control->getResponder(), nullptr);

    auto* qualifier = make<KTQualifierAssoc>(control.get());
    qualifier->establishConnection();
    EXPECT_FALSE(qualifier->isEstablished());
    EXPECT_TRUE(log.contains("KTQualifierAssoc requires a KTQualifierEditor"));
}

TEST_F(ObjectAssocTest, ATabShowsHowManyObjectsAreDisplayed)
{
    KTRef<KTTabViewItem> tab = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    auto* association = make<KTTabViewItemAssoc>(tab.get());
    association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
    // Connected before the objects are set, so both titles checked below result from the group
    // reporting its changes.
    association->establishConnection();
    KTList* twelve = KTList::createWithObjects(nullptr);
    for (int i = 0; i < 12; ++i)
        twelve->addObject(TestItem::create("x"));
    group->setObjects(twelve);
    ASSERT_NE(tab->getAdditionalTitle(), nullptr);
    EXPECT_STREQ(tab->getAdditionalTitle()->getCString(), "12");
    // With no objects the title disappears instead of showing "0".
    group->setObjects(nullptr);
    EXPECT_EQ(tab->getAdditionalTitle(), nullptr);
}

TEST_F(ObjectAssocTest, ACustomObjectGetsTheGroupOrTheValueAndNilWhenBroken)
{
    // The expected values are compared as pointers, so the very object must arrive, not an equal
    // one. In the first row both aspects are bound and the group wins over the value at "folder";
    // in the last row a missing key path means the selected object b itself.
    struct Case {
        const char* name;
        bool bindsGroup;
        const char* valueKey;
        bool bindsValue;
        KTObject* expected;
    } cases[] = {
        {"group and value", true, "folder", true, group.get()},
        {"value at its key path", false, "title", true, b->_title},
        {"value without key path", false, nullptr, true, b},
    };
    // The value aspect is read from the selected object, so without this selection the two rows
    // that bind just the value would have nothing to deliver.
    group->setSelectedObject(b);
    for (const Case& c : cases) {
        TestSlot* target = TestSlot::create("target");
        auto* association = make<KTCustomAssoc>(target);
        // Names the property of the target that the association writes to, here the one that the
        // test reads back as _target.
        association->setObjectsValueKey(KTSTR("target"));
        if (c.bindsGroup)
            association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
        if (c.bindsValue)
            association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), c.valueKey ? KTString::createWithCString(c.valueKey) : nullptr,
                group.get());
        association->establishConnection();
        // Has the group bring its associations up to date now, so the result can be checked in the
        // next line.
        group->updateAssociations();
        EXPECT_EQ(target->_target, c.expected) << c.name;
        association->breakConnection();
        // The target must not keep pointing to the group or value of an association that no longer
        // serves it.
        EXPECT_EQ(target->_target, nullptr) << c.name << ": cleared when broken";
    }
    // The group is bound as in the first case, but the property to write is never named, so the
    // target stays as it was.
    TestSlot* untouched = TestSlot::create("untouched");
    auto* withoutKey = make<KTCustomAssoc>(untouched);
    withoutKey->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
    withoutKey->establishConnection();
    group->updateAssociations();
    EXPECT_EQ(untouched->_target, nullptr) << "no objects value key: nothing";
}

TEST_F(ObjectAssocTest, TheEditorFindsOnlyObjectsRelatedToTheSelectedMasters)
{
    TestIdentifiedFolder* first = TestIdentifiedFolder::create("first");
    TestIdentifiedFolder* second = TestIdentifiedFolder::create("second");
    // A folder of the plain class has no global identifier, in contrast to the two above, and so
    // cannot appear in a qualifier made of identifiers.
    TestFolder* anonymous = TestFolder::create("anonymous");
    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
    folders->setObjects(KTList::createWithObjects(first, anonymous, second, nullptr));
    KTRef<KTQualifierEditor> editor = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    // Tells the association which class is being searched. From it the relationship back to the
    // folders is looked up, which gives the key path "folder" checked below; without a class the
    // look-up raises, as the next test shows.
    editor->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    auto* association = make<KTQualifierAssoc>(editor.get());
    association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, folders.get());
    association->establishConnection();
    EXPECT_TRUE(association->isEstablished());

    folders->setSelectedObjects(KTList::createWithObjects(second, anonymous, first, nullptr));
    auto* qualifier = KTCast<KTGlobalIDsQualifier>(editor->getAdditionalQualifier());
    ASSERT_NE(qualifier, nullptr);
    EXPECT_STREQ(qualifier->getKeyPath()->getCString(), "folder");
    // Equality for each identifier, joined by "or": an item is found if its folder is either first
    // or second.
    EXPECT_STREQ(qualifier->getFindOperator()->getIdentifier()->getCString(), "KTHighLevelQualifierOperatorEqual");
    EXPECT_STREQ(qualifier->getComponentOperator()->getIdentifier()->getCString(), "or");
    // In the group's selection order, the folder without identifier left out.
    std::vector<KTObject*> expected;
    // The expected order is taken from the group and not from the list passed in, because the
    // group decides in which order it keeps its selection. Of three selected folders two
    // identifiers remain.
    KTList* selection = folders->getSelectedObjects();
    for (int i = 0; i < selection->getCount(); ++i)
        if (KTObject* globalID = selection->getObjectAtIndex(i)->getGlobalID())
            expected.push_back(globalID);
    // Both sizes are asserted before the elements are read by index.
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(qualifier->getGlobalids()->getCount(), 2);
    EXPECT_EQ(qualifier->getGlobalids()->getObjectAtIndex(0), expected[0]);
    EXPECT_EQ(qualifier->getGlobalids()->getObjectAtIndex(1), expected[1]);

    folders->setSelectedObjects(KTList::createWithObjects(nullptr));
    EXPECT_EQ(editor->getAdditionalQualifier(), qualifier) << "an empty selection changes nothing";
    // This group is local and ends with the test, earlier than TearDown() runs. The association
    // therefore has to leave it here.
    association->breakConnection();
    association->unbind();
    folders->responderHierarchyWillBeReleased();
}

TEST_F(ObjectAssocTest, TheRelationshipToFilterOnMustBeFoundOnce)
{
    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
    folders->setObjects(KTList::createWithObjects(TestIdentifiedFolder::create("f"), nullptr));
    // Each expression is a piece of the assertion text that the reason must contain, which tells
    // the three failures apart: no key leads back, no class is given to search in, or the number
    // of matching relationships is not one. Rewording an assertion in the association breaks these
    // strings.
    struct Case {
        KTClassDescription* searched;
        const char* expression;
    } cases[] = {
        {TestFolder::getClassDescriptionOfClass(), "key"},
        {nullptr, "rels"},
        {TestOperator::getClassDescriptionOfClass(), "rels->getCount() == 1"},
    };
    for (const Case& c : cases) {
        KTRef<KTQualifierEditor> editor = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
        editor->setObjectClassDescription(c.searched);
        auto* association = make<KTQualifierAssoc>(editor.get());
        association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, folders.get());
        association->establishConnection();
        // The update is called directly so that the exception can be caught around this one call;
        // connecting beforehand must not raise.
        KTException* raised = KTCatchException([&] { association->subjectChanged(); });
        ASSERT_NE(raised, nullptr) << c.expression;
        EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException") << c.expression;
        const std::string reason = reasonOf(raised);
        EXPECT_NE(reason.find(c.expression), std::string::npos) << reason;
        // The look-up fails before anything is handed over, so the editor is left without a
        // qualifier.
        EXPECT_EQ(editor->getAdditionalQualifier(), nullptr);
        // The editor's reference ends with this pass, while the association stays in the made list
        // until TearDown().
        association->breakConnection();
        association->unbind();
    }

    // A bound back relation needs no look-up; "objects" alone is not done.
    KTRef<KTQualifierEditor> editor = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
    auto* bound = make<KTQualifierAssoc>(editor.get());
    bound->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, folders.get());
    // This editor has no class description, just like the second failing case above. The update
    // succeeds all the same, because the bound key "folder" is used as it stands.
    bound->bindAspectToKeyOfDisplayGroup(KTSTR("backrelation"), KTSTR("folder"), folders.get());
    bound->establishConnection();
    bound->subjectChanged();
    ASSERT_NE(KTCast<KTGlobalIDsQualifier>(editor->getAdditionalQualifier()), nullptr);
    EXPECT_STREQ(static_cast<KTGlobalIDsQualifier*>(editor->getAdditionalQualifier())->getKeyPath()->getCString(), "folder");
    // The same editor serves the next association, so this one is detached first.
    bound->breakConnection();
    bound->unbind();
    auto* objectsOnly = make<KTQualifierAssoc>(editor.get());
    objectsOnly->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("items"), folders.get());
    objectsOnly->establishConnection();
    // Connecting with "objects" alone works; the refusal comes with the first update.
    KTException* raised = KTCatchException([&] { objectsOnly->subjectChanged(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
    objectsOnly->breakConnection();
    objectsOnly->unbind();
    folders->responderHierarchyWillBeReleased();
}

TEST_F(ObjectAssocTest, AGroupMirrorsTheWholeListOfItsMaster)
{
    KTRef<KTDisplayGroup> mirror = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    auto* association = make<KTMasterSyncAssoc>(mirror.get());
    association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
    association->establishConnection();
    // The mirror was never given a class description, so it can only have come from the master
    // while connecting.
    EXPECT_EQ(mirror->getObjectClassDescription(), TestItem::getClassDescriptionOfClass()) << "taken over from the master";

    TestItem* c = TestItem::create("c");
    group->setObjects(KTList::createWithObjects(a, b, c, nullptr));
    // One of three objects is selected to tell the two possible results apart: a mirror of the
    // selection would hold "c" alone.
    group->setSelectedObject(c);
    EXPECT_EQ(titlesOf(mirror->getObjects()), (std::vector<std::string>{"a", "b", "c"})) << "the whole list, not the selection";
    // The mirror is local, so its association is taken apart before the mirror is wound down and
    // released.
    association->breakConnection();
    association->unbind();
    mirror->responderHierarchyWillBeReleased();
}
