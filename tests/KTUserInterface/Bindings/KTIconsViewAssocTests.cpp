// The icons-view association: the icon of the selected object or of the
// bound value as the view's one item, objects without icon, dragging the
// selection out, and drops that make one object the bound value.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTUserInterface/Bindings/KTIconsViewAssoc.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTIconsView.h"

#include <gtest/gtest.h>

namespace {

// Keeps one association between a real icons view and two display groups: slots holds the one
// object whose keys the value tests bind, items holds the two objects that get selected. SetUp
// only hands the view to the association; each test binds what it needs and then establishes the
// connection.
class IconsViewAssocTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the pool and the loop exist
    // before the first KTNewObject below and outlive the references.
    ScopedPool pool;
    HeadlessLoopScope loop;
    LogCapture log;
    // Held as a plain pointer, unlike the adopted references, so TearDown releases it by hand,
    // after everything that may still ask it for an icon.
    TestIconApplication* application = KTNewObject<TestIconApplication>();
    KTRef<TestEditingContext> context = KTRef<TestEditingContext>::adopt(KTNewObject<TestEditingContext>());
    KTRef<KTDisplayGroup> slots = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTDisplayGroup> items = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTIconsView> view = KTRef<KTIconsView>::adopt(KTNewObject<KTIconsView>());
    KTRef<KTIconsViewAssoc> association = KTRef<KTIconsViewAssoc>::adopt(KTNewObject<KTIconsViewAssoc>());
    TestSlot* slot = TestSlot::create("slot");
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");

    void SetUp() override
    {
        view->setFrame(KTMakeRect(0, 0, 100, 80));
        view->setDropEnabled(true);
        // Both groups share the context under which dragOf writes its objects, so dragged objects
        // and bound objects belong to the same context.
        for (KTDisplayGroup* group : {slots.get(), items.get()})
            group->setEditingContext(context.get());
        slots->setObjectClassDescription(TestSlot::getClassDescriptionOfClass());
        slots->setObjects(KTList::createWithObjects(slot, nullptr));
        items->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        items->setObjects(KTList::createWithObjects(a, b, nullptr));
        association->setObject(view.get());
    }
    void TearDown() override
    {
        // The connection goes before the bindings, and the groups are told last. The drag
        // pasteboard is shared by the whole process, so it is emptied to keep one test's objects
        // out of the next.
        association->breakConnection();
        association->unbind();
        slots->responderHierarchyWillBeReleased();
        items->responderHierarchyWillBeReleased();
        KTPasteboard::getDragPasteboard()->reset();
        application->release();
    }
    // A null key binds the aspect to the group as such, which is how the tests bind displayGroup.
    void bind(const char* aspect, const char* key, KTDisplayGroup* group)
    {
        association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), key ? KTString::createWithCString(key) : nullptr,
            group);
    }
    // Gives null both when the view does not hold exactly one item and when its one item has no
    // image; a test that must tell these apart checks the count first.
    KTImage* shownImage()
    {
        KTList* shown = view->getItems();
        return shown->getCount() == 1 ? static_cast<KTIconsViewItem*>(shown->getObjectAtIndex(0))->getImage() : nullptr;
    }
    // The objects on the drag pasteboard as this process puts them there.
    KTDraggingInfo* dragOf(KTList* objects)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        // All drags use this one pasteboard, so a second call replaces the objects of the first;
        // use each info before making the next.
        pasteboard->reset();
        pasteboard->setObjectsOfEditingContext(objects, context.get());
        KTDraggingInfo* info = KTNewObject<KTDraggingInfo>();
        // The 4 passed here is also what draggingUpdated returns in the tests when a drop is
        // offered; 0 means it is not.
        info->init(4, KTMakePoint(5, 5), pasteboard, nullptr);
        info->autorelease();
        return info;
    }
};

} // namespace

TEST_F(IconsViewAssocTest, TheKindDescribesItselfAndIsTheViewsDelegateWhileConnected)
{
    EXPECT_STREQ(association->getName()->getCString(), "IconsViews");
    EXPECT_EQ(stringsOf(association->getAspects()), (std::vector<std::string>{"displayGroup", "value", "values"}));
    EXPECT_EQ(stringsOf(association->getAspectSignatures()), (std::vector<std::string>{"", "1", "M"}));
    EXPECT_TRUE(association->isValidForObject(view.get()));
    EXPECT_FALSE(association->isValidForObject(a));

    bind("displayGroup", nullptr, items.get());
    association->establishConnection();
    EXPECT_EQ(view->getIconsViewDelegate(), association.get());
    association->breakConnection();
    EXPECT_EQ(view->getIconsViewDelegate(), nullptr);
    // The dragged object is one the bound group could hold, so the missing delegate is the only
    // reason for the 0.
    EXPECT_EQ(view->draggingUpdated(dragOf(KTList::createWithObjects(a, nullptr))), 0) << "without delegate no drop";
}

TEST_F(IconsViewAssocTest, TheSelectedObjectsIconFillsTheViewAndTwoSelectedEmptyIt)
{
    bind("displayGroup", nullptr, items.get());
    association->establishConnection();
    items->setSelectedObject(b);
    ASSERT_NE(shownImage(), nullptr);
    EXPECT_EQ(shownImage(), application->itemIcon);
    EXPECT_TRUE(view->isSingleItemMode());
    // The expected 92 is 8 less than the width of 100 that SetUp gives the frame.
    EXPECT_EQ(view->getCellSize().width, 92);
    // The next test expects the same icon for a, so the image alone does not show which object was
    // used; the current value does.
    EXPECT_EQ(association->getCurrentValue(), b);

    items->setSelectedObjects(KTList::createWithObjects(a, b, nullptr));
    EXPECT_EQ(view->getItems()->getCount(), 0);
    EXPECT_EQ(association->getCurrentValue(), nullptr);
}

TEST_F(IconsViewAssocTest, TheBoundValuesIconAndAnObjectWithoutOne)
{
    bind("value", "choice", slots.get());
    association->establishConnection();
    slots->updateAssociations();
    EXPECT_EQ(view->getItems()->getCount(), 0) << "no value";

    slot->setValueForKey(a, KTSTR("choice"));
    slots->updateAssociations();
    EXPECT_EQ(shownImage(), application->itemIcon);

    // The same aspect is bound to another key next, so the old connection and binding are removed
    // first.
    association->breakConnection();
    association->unbind();
    bind("value", "folder", slots.get());
    association->establishConnection();
    TestFolder* folder = TestFolder::create("iconless");
    slot->setValueForKey(folder, KTSTR("folder"));
    slots->updateAssociations();
    // The count is checked before the image because shownImage would give null for an empty view
    // too.
    ASSERT_EQ(view->getItems()->getCount(), 1) << "shown without image";
    EXPECT_EQ(shownImage(), nullptr);
    const std::string expected = std::string("KTIconsViewAssoc::subjectChanged() not image for object ") + folder->getObjectDescription()->getCString();
    EXPECT_TRUE(log.contains(expected));
}

TEST_F(IconsViewAssocTest, DraggingOutPutsTheSelectedObjectsOnThePasteboard)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    EXPECT_FALSE(association->iconsViewWillProvideItemAtIndex(view.get(), pasteboard, 0)) << "no group";

    bind("displayGroup", nullptr, items.get());
    association->establishConnection();
    items->setSelectedObjects(KTList::createWithObjects(b, a, nullptr));
    // Index 3 lies beyond the two selected objects and the call still succeeds: the whole
    // selection is provided, whatever the index.
    EXPECT_TRUE(association->iconsViewWillProvideItemAtIndex(view.get(), pasteboard, 3));
    KTList* dragged = pasteboard->getObjectsInEditingContext(context.get(), TestItem::getClassDescriptionOfClass());
    ASSERT_NE(dragged, nullptr);
    // The order is that of the selection, b before a, not that of the group, where a comes first.
    EXPECT_EQ(titlesOf(dragged), (std::vector<std::string>{"b", "a"}));
}

TEST_F(IconsViewAssocTest, ADropOfOneObjectOfTheBoundClassBecomesTheValue)
{
    bind("value", "choice", slots.get());
    association->establishConnection();
    slots->updateAssociations();

    KTDraggingInfo* two = dragOf(KTList::createWithObjects(a, b, nullptr));
    // The number of objects counts only at the drop itself: the hover answers 4 for two items, and
    // performDragOperation then refuses them and leaves the slot unchanged.
    EXPECT_EQ(view->draggingUpdated(two), 4) << "offered while dragging";
    EXPECT_FALSE(view->performDragOperation(two)) << "but two objects are refused";
    EXPECT_EQ(slot->_choice, nullptr);

    KTDraggingInfo* folder = dragOf(KTList::createWithObjects(TestFolder::create("f"), nullptr));
    // The class, in contrast, is already checked while hovering: choice takes items, so a folder
    // gets 0.
    EXPECT_EQ(view->draggingUpdated(folder), 0) << "another class";

    KTDraggingInfo* one = dragOf(KTList::createWithObjects(b, nullptr));
    EXPECT_EQ(view->draggingUpdated(one), 4);
    EXPECT_TRUE(view->performDragOperation(one));
    EXPECT_EQ(slot->_choice, b);
    // No updateAssociations stands between the drop and this check, so the drop itself has to
    // refresh the view.
    EXPECT_EQ(shownImage(), application->itemIcon) << "the new value's icon";
}

TEST_F(IconsViewAssocTest, WithOnlyADisplayGroupDropsAreOfferedButNeverTaken)
{
    bind("displayGroup", nullptr, items.get());
    association->establishConnection();
    KTDraggingInfo* one = dragOf(KTList::createWithObjects(a, nullptr));
    EXPECT_EQ(view->draggingUpdated(one), 4);
    // Without a value binding there is no key to write the object into, so the drop fails although
    // the hover offered it.
    EXPECT_FALSE(view->performDragOperation(one));
}
