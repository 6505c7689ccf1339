// The master-detail association: the detail group follows a relationship of
// the master's selection, adds and removes go back into the relationship,
// faulting keys reach the editing context only while the relationship is
// read, and the display-group association binds nothing.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Bindings/KTMasterDetailAssoc.h"

#include <gtest/gtest.h>

namespace {

// Records the recommended keys it holds at every fetch of a relationship.
class TestFaultingContext : public TestEditingContext {
    KT_DECLARE_CLASS(TestFaultingContext)
public:
    // Adds one number per call, the count of keys or -1 for null, so setting one key and clearing
    // it again reads as 1, -1. The base class is called first, so the getter still answers with
    // the current keys.
    void setRecommendedKeysForAttributeFaulting(KTList* keys) override
    {
        TestEditingContext::setRecommendedKeysForAttributeFaulting(keys);
        settings.push_back(keys ? keys->getCount() : -1);
    }
    std::vector<int> settings;
};
KT_IMPLEMENT_CLASS(TestFaultingContext, TestEditingContext)

class MasterDetailAssocTest : public testing::Test {
protected:
    // Declared first so that it is destroyed last, after the groups and the association below.
    ScopedPool pool;
    HeadlessLoopScope loop;
    LogCapture log;
    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTDisplayGroup> items = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTMasterDetailAssoc> association = KTRef<KTMasterDetailAssoc>::adopt(KTNewObject<KTMasterDetailAssoc>());
    TestFolder* first = TestFolder::create("first");
    TestFolder* second = TestFolder::create("second");

    void SetUp() override
    {
        // The folders are filled before any group sees them: first owns a, b and c, second owns x.
        // The counts and titles in the tests start from these.
        for (const char* title : {"a", "b", "c"})
            first->addItem(TestItem::create(title));
        second->addItem(TestItem::create("x"));
        folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
        // Tests begin without a selected master and one returns to that state, so the master group
        // has to accept an empty selection. It is then cleared explicitly, which makes the first
        // select a real change.
        folders->setEmptySelectionAllowed(true);
        folders->setObjects(KTList::createWithObjects(first, second, nullptr));
        folders->setSelectedObjects(KTList::getEmptyList());
        items->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        // The association's own object is the detail group; the master group comes in through the
        // binding made by connect.
        association->setObject(items.get());
    }
    void TearDown() override
    {
        association->breakConnection();
        association->unbind();
        folders->responderHierarchyWillBeReleased();
        items->responderHierarchyWillBeReleased();
    }
    // Binds the objects aspect to a relationship key of the master and connects. A test that needs
    // other settings on the association or the detail group makes them before this call.
    void connect(const char* key)
    {
        association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTString::createWithCString(key), folders.get());
        association->establishConnection();
    }
    void select(std::initializer_list<KTObject*> selection)
    {
        // The null ends the argument list at once, which gives an empty list to fill; select({})
        // therefore passes an empty list, not null.
        KTList* list = KTList::createWithObjects(nullptr);
        for (KTObject* object : selection)
            list->addObject(object);
        folders->setSelectedObjects(list);
    }
};

TEST_F(MasterDetailAssocTest, TheDetailGroupHoldsTheRelationshipOfTheSelectedMasterObject)
{
    connect("items");
    EXPECT_EQ(items->getMasterDetailAssociation(), association.get());
    // The detail group is filled when the master's selection changes, so it still has no list at
    // all here.
    EXPECT_EQ(items->getObjects(), nullptr) << "establishing fills nothing by itself";
    select({first});
    EXPECT_EQ(titlesOf(items->getDisplayedObjects()), (std::vector<std::string>{"a", "b", "c"}));
    select({second});
    EXPECT_EQ(titlesOf(items->getDisplayedObjects()), (std::vector<std::string>{"x"}));
    select({});
    EXPECT_TRUE(titlesOf(items->getDisplayedObjects()).empty());

    association->breakConnection();
    EXPECT_EQ(items->getMasterDetailAssociation(), nullptr);
}

TEST_F(MasterDetailAssocTest, AToOneKeyPathGivesTheOneObjectOrNone)
{
    KTRef<KTDisplayGroup> owners = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    // SetUp added a to first, so its folder key leads back to first; loose was added to no folder
    // and its key gives nothing.
    TestItem* a = static_cast<TestItem*>(first->_items->getObjectAtIndex(0));
    TestItem* loose = TestItem::create("loose");
    owners->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    owners->setEmptySelectionAllowed(true);
    owners->setObjects(KTList::createWithObjects(a, loose, nullptr));
    owners->setSelectedObjects(KTList::getEmptyList());
    // A separate pair of groups, with items as masters and a folder as detail, the reverse of the
    // fixture's direction.
    KTRef<KTDisplayGroup> detail = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTMasterDetailAssoc> toOne = KTRef<KTMasterDetailAssoc>::adopt(KTNewObject<KTMasterDetailAssoc>());
    toOne->setObject(detail.get());
    toOne->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("folder"), owners.get());
    toOne->establishConnection();
    owners->setSelectedObject(a);
    ASSERT_TRUE(detail->getObjects());
    // The single object of a to-one key is wrapped in a list of one, so the detail group works on
    // a list either way.
    ASSERT_EQ(detail->getObjects()->getCount(), 1);
    EXPECT_EQ(detail->getObject(), first);
    owners->setSelectedObject(loose);
    EXPECT_TRUE(titlesOf(detail->getObjects()).empty());
    // TearDown knows only the fixture's members, so this local pair is disconnected and unbound
    // here, before its references go.
    toOne->breakConnection();
    toOne->unbind();
    owners->responderHierarchyWillBeReleased();
}

TEST_F(MasterDetailAssocTest, AddingReachesEverySelectedMasterAndRemovingNeedsExactlyOne)
{
    // Two masters are selected below and the add must reach both, so the association is told to
    // accept that before it connects.
    association->setMultipleSelectionSupported(true);
    connect("items");
    select({first, second});
    items->performAdd();
    // One performAdd appends to both relationships: first goes from 3 to 4 items, second from 1 to
    // 2.
    ASSERT_EQ(first->_items->getCount(), 4);
    ASSERT_EQ(second->_items->getCount(), 2);
    KTObject* added = first->_items->getLastObject();
    EXPECT_EQ(second->_items->getLastObject(), added) << "the same new object in both";
    EXPECT_TRUE(items->getObjects()->containsObjectIdenticalTo(added));

    // With two masters selected the removal is refused as a whole: it is logged, and the
    // relationships keep their items.
    items->performRemove(KTList::createWithObjects(added, nullptr));
    EXPECT_TRUE(log.contains("object not removed"));
    EXPECT_EQ(first->_items->getCount(), 4) << "nothing removed with two masters selected";

    select({first});
    // Changing the master selection refills the detail group, so the object to remove is selected
    // only afterwards. The removal without argument then works on that selection.
    items->setSelectedObject(added);
    items->performRemove();
    EXPECT_EQ(first->_items->getCount(), 3);
    // Still 2, x and the added object, because second was not selected when the removal ran.
    EXPECT_EQ(second->_items->getCount(), 2) << "only the selected master loses it";
    EXPECT_EQ(titlesOf(items->getDisplayedObjects()), (std::vector<std::string>{"a", "b", "c"})) << "refilled from the relationship";
}

TEST_F(MasterDetailAssocTest, InsertingGoesIntoTheRelationshipAtTheIndex)
{
    connect("items");
    select({first});
    TestItem* inserted = TestItem::create("new");
    // Index 1 of a, b, c puts the new item between a and b, in the folder's own list as well as in
    // the detail group.
    items->performInsertAtIndex(inserted, 1);
    EXPECT_EQ(titlesOf(first->_items), (std::vector<std::string>{"a", "new", "b", "c"}));
    EXPECT_EQ(titlesOf(items->getObjects()), (std::vector<std::string>{"a", "new", "b", "c"}));
}

TEST_F(MasterDetailAssocTest, FaultingKeysReachTheContextOnlyWhileTheRelationshipIsRead)
{
    KTRef<TestFaultingContext> context = KTRef<TestFaultingContext>::adopt(KTNewObject<TestFaultingContext>());
    // The keys belong to the detail group, and its context is the one that receives them. Both are
    // set before the selection, because selecting a master is what triggers the read.
    items->setEditingContext(context.get());
    items->setRecommendedKeysForAttributeFaulting(KTList::createWithObjects(KTSTR("title"), nullptr));
    connect("items");
    select({first});
    // One key, title, gives 1 and the clearing gives -1. Exactly two entries also show that
    // connecting sets no keys and that one selection causes one read.
    EXPECT_EQ(context->settings, (std::vector<int>{1, -1})) << "set for the read, then back to nil";
    EXPECT_EQ(context->getRecommendedKeysForAttributeFaulting(), nullptr);
    EXPECT_EQ(titlesOf(items->getDisplayedObjects()).size(), 3u);
}

TEST_F(MasterDetailAssocTest, TheRelationshipQueriesNameTheDestination)
{
    connect("items");
    EXPECT_EQ(association->getDestinationClassDescription(), TestItem::getClassDescriptionOfClass());
    EXPECT_TRUE(association->isDestinationListOrdered());
    // Nothing is bound to this one, so there is no master group to take the relationship from, and
    // the query raises an exception instead of returning null.
    KTRef<KTMasterDetailAssoc> unbound = KTRef<KTMasterDetailAssoc>::adopt(KTNewObject<KTMasterDetailAssoc>());
    KTException* failure = KTCatchException([&] { unbound->getRelationship(); });
    // Asserted, not just expected, because the next check reads the reason through this pointer.
    ASSERT_TRUE(failure) << "no master";
    EXPECT_NE(std::string(failure->getReason()->getCString()).find("getDisplayGroupForAspect(KTObjectsAspect)"), std::string::npos);
}

TEST_F(MasterDetailAssocTest, TheDisplayGroupAssociationRefusesEveryAspect)
{
    KTRef<KTDisplayGroupAssoc> plain = KTRef<KTDisplayGroupAssoc>::adopt(KTNewObject<KTDisplayGroupAssoc>());
    for (const char* aspect : {"objects", "value", "displayGroup"})
        plain->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), KTSTR("items"), folders.get());
    EXPECT_EQ(plain->_getBindingCount(), 0);
    // The list of associations may be null when nothing was ever bound to the group; that counts
    // as not containing the association.
    EXPECT_EQ(folders->getAssociations() ? folders->getAssociations()->containsObjectIdenticalTo(plain.get()) : false, false);
    // Each of the three aspects has to leave its own line in the log; a match adds 1, so the sum
    // is the number of refusals.
    int refusals = 0;
    for (const std::string& line : log.lines())
        refusals += line.find("does not have aspect") != std::string::npos;
    EXPECT_EQ(refusals, 3);
    EXPECT_STREQ(plain->getName()->getCString(), "Association");
}

} // namespace
