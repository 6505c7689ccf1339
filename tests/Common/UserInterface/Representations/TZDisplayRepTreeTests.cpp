// The representation tree: adaptation to the item's sub-items, types shown
// and their order, disposal, selection and hit testing.
#include "RepresentationTestSupport.h"

#include <algorithm>
#include <functional>

namespace {

using namespace reptest;

// An item with the children a, b and c, and a root that shows no type yet: each test picks its
// own. The root is made without a view here.
class RepresentationTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        parent = makeItem("melody");
        for (const char* name : {"a", "b", "c"}) {
            KTRef<TestItem> child = makeItem(name);
            parent->children->addObject(child.get());
            items[name] = child.get();
        }
        root = makeRoot(parent.get());
    }
    void TearDown() override
    {
        // Disposing the parent's representations does not reach items that a test took out of the
        // child list, so each item in the map is disposed as well.
        parent->disposeRepresentations();
        for (auto& [name, item] : items)
            item->disposeRepresentations();
    }
    // Changes the items only. The root keeps its old sub-representations until the test calls one
    // of the update methods, which is the step under test.
    void setChildren(std::initializer_list<const char*> names)
    {
        parent->children->removeAllObjects();
        for (const char* name : names)
            parent->children->addObject(items[name]);
    }
    // Counts exact pairs: an invalidation with the same aspects but another mode does not count.
    int invalidationsOf(TestRep* rep, int aspects, int mode)
    {
        return int(std::count(rep->invalidations.begin(), rep->invalidations.end(), std::make_pair(aspects, mode)));
    }

    ScopedPool pool;
    KTRef<TestItem> parent;
    std::map<std::string, TestItem*> items;
    KTRef<TestRep> root;
};

TEST_F(RepresentationTreeTest, AdaptingFollowsTheItemsAddingRemovingAndReordering)
{
    // In the expected lists "a/8" stands for item a shown in type 8.
    root->addSubRepresentationsOfType(type(8));
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/8", "b/8", "c/8"}));
    // The hook runs once for the whole batch of three, not once for each sub-representation.
    EXPECT_EQ(root->addedCalls, 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(root->sub(i)->invalidations.empty());
        // A new sub-representation is first invalidated in all aspects, -1, before anything else
        // is recorded on it.
        EXPECT_EQ(root->sub(i)->invalidations.front(), std::make_pair(-1, 3)) << i;
        EXPECT_EQ(root->sub(i)->getSuperRepresentation(), root.get());
        EXPECT_EQ(items[std::string(1, char('a' + i))]->getRepresentations()->getCount(), 1);
    }
    // Adding does not make the sub-representation its item's current one.
    EXPECT_EQ(items["a"]->getCurrentRepresentation(), nullptr);

    // The items have not changed, so the update must reuse what is there: still three creations
    // and no further call of the hook.
    root->updateSubRepresentations();
    EXPECT_EQ(root->creations, 3);
    EXPECT_EQ(root->addedCalls, 1);
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/8", "b/8", "c/8"}));

    // b leaves after it was drawn at its place: that area is still to repaint.
    items["b"]->frame = KTMakeRect(30, 5, 10, 10);
    root->subFor(items["b"], 8)->draw(KTInfiniteRect);
    // Emptied so that only the update below is recorded.
    root->invalidations.clear();
    // One change does two things: b goes, and c and a swap places.
    setChildren({"c", "a"});
    root->updateSubRepresentations();
    EXPECT_EQ(root->order(), (std::vector<std::string>{"c/8", "a/8"}));
    EXPECT_EQ(items["b"]->getRepresentations()->getCount(), 0);
    ASSERT_EQ(root->getPendingInvalidRects()->getCount(), 1);
    EXPECT_EQ(describe(root->getPendingInvalidRects()), (std::vector<std::string>{"(30, 5, 10, 10)"}));
    // The root redraws once, in mode 1, to cover the area b left. Nothing was added, so the hook
    // is not called again.
    EXPECT_EQ(root->invalidations, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(root->addedCalls, 1);
}

TEST_F(RepresentationTreeTest, OtherTypesKeepTheirPlaceBeforeTheAdaptedType)
{
    root->setSubRepresentationTypes(listOf({type(8), type(13)}));
    // Sub-representations stand in blocks by type, in the order of the list given, and within a
    // block in the order of the items.
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/8", "b/8", "c/8", "a/13", "b/13", "c/13"}));
    setChildren({"b", "a"});
    root->updateSubRepresentationsOfType(type(8));
    // Only type 8 was adapted: c/13 remains although c is no longer a child, and the rebuilt block
    // of type 8 moves behind that of type 13.
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/13", "b/13", "c/13", "b/8", "a/8"}));
}

TEST_F(RepresentationTreeTest, SettingTypesDropsTheMissingAndAppendsTheNew)
{
    root->setSubRepresentationTypes(listOf({type(13), type(8)}));
    setChildren({"a"});
    root->updateSubRepresentations();
    // The order asked for is 6, 13, but 13 is already shown and keeps its place, 8 is dropped, and
    // 6 is appended after it.
    root->setSubRepresentationTypes(listOf({type(6), type(13)}));
    KTList* types = root->getSubRepresentationTypes();
    ASSERT_EQ(types->getCount(), 2);
    EXPECT_EQ(types->getObjectAtIndex(0), type(13));
    EXPECT_EQ(types->getObjectAtIndex(1), type(6));
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/13", "a/6"}));
}

TEST_F(RepresentationTreeTest, OrderingATypeKeepsItsRelativeOrder)
{
    root->setSubRepresentationTypes(listOf({type(8), type(13)}));
    // The back is the start of the list. The whole block moves with its inner order kept, and the
    // list of types moves with it; later entries lie on top, as the hit test below shows.
    root->orderSubRepresentationsOfTypeToBack(type(13));
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/13", "b/13", "c/13", "a/8", "b/8", "c/8"}));
    EXPECT_EQ(root->getSubRepresentationTypes()->getFirstObject(), type(13));
    root->orderSubRepresentationsOfTypeToFront(type(13));
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/8", "b/8", "c/8", "a/13", "b/13", "c/13"}));
    EXPECT_EQ(root->getSubRepresentationTypes()->getLastObject(), type(13));
    // A type not shown orders nothing.
    root->orderSubRepresentationsOfTypeToBack(type(9));
    EXPECT_EQ(root->sub(0)->name(), "a/8");
}

TEST_F(RepresentationTreeTest, NeighboursOfNewAndLeavingSubrepresentationsRedraw)
{
    // Has to be set before the first adding, since it decides how the root treats the places next
    // to a change.
    root->invalidatesNeighbours = true;
    root->addSubRepresentationsOfType(type(8));
    KTRef<TestItem> d = makeItem("d");
    items["d"] = d.get();
    for (int i = 0; i < 3; ++i)
        root->sub(i)->invalidations.clear();
    // d enters between a and b, so these two redraw in all aspects; c touches only b and must
    // record nothing.
    setChildren({"a", "d", "b", "c"});
    root->updateSubRepresentations();
    EXPECT_EQ(invalidationsOf(root->subFor(items["a"], 8), -1, 3), 1);
    EXPECT_EQ(invalidationsOf(root->subFor(items["b"], 8), -1, 3), 1);
    EXPECT_TRUE(root->subFor(items["c"], 8)->invalidations.empty());

    // Leaving: its neighbours redraw, and they cover the pending area, so
    // the parent itself is not invalidated.
    root->invalidations.clear();
    // There are four sub-representations by now, d included.
    for (int i = 0; i < 4; ++i)
        root->sub(i)->invalidations.clear();
    // d leaves again, and its neighbours are the same two.
    setChildren({"a", "b", "c"});
    root->updateSubRepresentations();
    EXPECT_EQ(invalidationsOf(root->subFor(items["a"], 8), -1, 3), 1);
    EXPECT_EQ(invalidationsOf(root->subFor(items["b"], 8), -1, 3), 1);
    // Without the neighbours' redraw the root would record the pair (1, 1) here, as in the
    // adapting test above.
    EXPECT_TRUE(root->invalidations.empty());
}

TEST_F(RepresentationTreeTest, ARefusedCreationSkipsItsItem)
{
    // Creations are numbered from 1, so the second one, for b, is refused.
    root->refusedCreations = {2};
    root->addSubRepresentationsOfType(type(8));
    EXPECT_EQ(root->order(), (std::vector<std::string>{"a/8", "c/8"}));
    EXPECT_EQ(root->addedCalls, 1);
    // A refused creation must leave nothing behind on the item.
    EXPECT_EQ(items["b"]->getRepresentations()->getCount(), 0);
}

TEST_F(RepresentationTreeTest, DisposalBreaksTheCycleAndFreesBoth)
{
    // The test makes its own items, so that it can account for every reference when it checks the
    // retain counts.
    KTRef<TestItem> item = makeItem("alone");
    KTRef<TestItem> child = makeItem("child");
    item->children->addObject(child.get());
    KTRef<TestRep> rep = makeRoot(item.get());
    rep->addSubRepresentationsOfType(type(8));
    ASSERT_EQ(child->getRepresentations()->getCount(), 1);
    {
        // References handed to the pool during disposal are released at the closing brace; with
        // the outer pool alone they would still be in the counts below.
        ScopedPool inner;
        rep->disposeRepresentation();
    }
    // Both directions are cut: the representation forgets its item, and the item's list no longer
    // holds the representation. The same goes for the child one level down.
    EXPECT_EQ(rep->getDisplayedItem(), nullptr);
    EXPECT_EQ(item->getRepresentations()->getCount(), 0);
    EXPECT_EQ(child->getRepresentations()->getCount(), 0);
    EXPECT_EQ(rep->getSubRepresentations()->getCount(), 0);
    // Only this test's references are left.
    EXPECT_EQ(rep->getRetainCount(), 1);
    EXPECT_EQ(item->getRetainCount(), 1);
    EXPECT_EQ(child->getRetainCount(), 2); // the item's child list and the test
}

TEST_F(RepresentationTreeTest, AMissingTypeIsLoggedAndChangesNothing)
{
    // Something has to be shown first, or an operation that wrongly changed the tree could go
    // unnoticed.
    root->addSubRepresentationsOfType(type(8));
    const std::vector<std::string> before = root->order();
    // Three forms count as a missing type: a null type, an empty list of types, and a type that
    // does not exist, 99. They run one after another on the same root, so each must leave it as it
    // was.
    const std::function<void()> operations[] = {
        [&] { root->addSubRepresentationsOfType(nullptr); },
        [&] { root->removeSubRepresentationsOfType(nullptr); },
        [&] { root->updateSubRepresentationsOfType(nullptr); },
        [&] { root->orderSubRepresentationsOfTypeToFront(nullptr); },
        [&] { root->orderSubRepresentationsOfTypeToBack(nullptr); },
        [&] { root->invalidateSubrepsOfType(1, nullptr); },
        [&] { EXPECT_FALSE(root->selectSubRepresentationsInRect(KTInfiniteRect, listOf({}))); },
        [&] { root->addSubRepresentationsOfType(type(99)); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        // A new capture for each operation, so that each has to log exactly once by itself.
        LogCapture log;
        operations[i]();
        EXPECT_EQ(log.count("repType does not exist!!"), 1) << i;
        EXPECT_EQ(root->order(), before) << i;
    }
}

TEST_F(RepresentationTreeTest, OperationsNeedingSubrepresentationsDoNothingOnALeaf)
{
    // The stray representation displays no item, and adding it must be turned down: it gets no
    // parent and no index.
    KTRef<TestRep> stray = KTRef<TestRep>::adopt(KTNewObject<TestRep>());
    root->addSubRepresentation(stray.get());
    root->selectAllSubRepresentations();
    root->updateSubRepresentationsOfType(type(8));
    EXPECT_FALSE(root->hasSubreps());
    EXPECT_EQ(stray->getSuperRepresentation(), nullptr);
    EXPECT_EQ(root->getIndexOfSubRepresentation(stray.get()), -1);
    EXPECT_FALSE(root->selectSubRepresentationsInRect(KTInfiniteRect, listOf({type(8)})));
    // Without types to adapt, an update redraws the representation itself.
    EXPECT_EQ(root->invalidations, (std::vector<std::pair<int, int>>{{-1, 1}}));
}

//==============================================================================
// Selection

class RepresentationSelectionTest : public RepresentationTreeTest {
protected:
    void SetUp() override
    {
        // The base must run first, because it fills the map that the lines below read.
        RepresentationTreeTest::SetUp();
        // Type 8 at the item's frame, type 9 (the quantised blob) elsewhere.
        items["a"]->frame = KTMakeRect(10, 10, 20, 10);
        // An entry in frames places one type apart from the item's frame: a/8 stands at x 10 but
        // a/9 at x 200, and b the other way round, with b/8 at 300 and b/9 at 40. A band near the
        // left edge thus meets a different type of each item.
        items["a"]->frames[9] = KTMakeRect(200, 10, 20, 10);
        items["b"]->frame = KTMakeRect(300, 10, 20, 10);
        items["b"]->frames[9] = KTMakeRect(40, 10, 20, 10);
        items["c"]->frame = KTMakeRect(500, 10, 20, 10);
        root->setSubRepresentationTypes(listOf({type(8), type(9)}));
    }
    // Reads the flag of each sub-representation, in tree order. The root also keeps a list of what
    // is selected, and the tests compare both so that the two cannot drift apart.
    std::vector<std::string> selected()
    {
        std::vector<std::string> names;
        for (int i = 0; i < root->getSubRepresentations()->getCount(); ++i)
            if (root->sub(i)->isSelected())
                names.push_back(root->sub(i)->name());
        return names;
    }
    // Sorted by name, so the order in which the root lists its selection does not matter.
    std::vector<std::string> selectedList()
    {
        std::vector<std::string> names;
        KTList* list = root->getSelectedRepresentations();
        for (int i = 0; i < list->getCount(); ++i)
            names.push_back(static_cast<TestRep*>(list->getObjectAtIndex(i))->name());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RepresentationSelectionTest, SettingTheSameStateAnswersFalse)
{
    TestRep* a8 = root->subFor(items["a"], 8);
    // The answer tells whether the state changed; a new representation is not selected, so
    // clearing it again is no change.
    EXPECT_FALSE(a8->setSelected(false));
    EXPECT_TRUE(a8->setSelected(true));
    EXPECT_FALSE(a8->setSelected(true));
    EXPECT_TRUE(a8->isSelected());
}

TEST_F(RepresentationSelectionTest, DeselectingOneRepresentationOfAnItemDeselectsItsOthers)
{
    TestRep* a8 = root->subFor(items["a"], 8);
    TestRep* a9 = root->subFor(items["a"], 9);
    root->selectSubRepresentation(a8);
    root->selectSubRepresentation(a9);
    ASSERT_EQ(selected(), (std::vector<std::string>{"a/8", "a/9"}));
    a9->invalidations.clear();
    // Deselecting spreads to a/9 although selecting all representations of an item was never
    // switched on here: that option governs selecting only.
    root->deselectSubRepresentation(a8);
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(selectedList().empty());
    EXPECT_TRUE(root->getInvalidRepresentations()->containsObjectIdenticalTo(a9));
    // a/9 was not named in the call, but has to be redrawn because its own state changed.
    EXPECT_EQ(a9->invalidations, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_FALSE(root->anyRepForItemIsSelected(items["a"]));
}

TEST_F(RepresentationSelectionTest, SelectingSpreadsToTheItemOnlyWhenAskedTo)
{
    root->selectSubRepresentation(root->subFor(items["b"], 8));
    EXPECT_EQ(selected(), (std::vector<std::string>{"b/8"}));
    // Switching the option on extends the present selection at once: b/9 joins without a further
    // call.
    root->setSelectAllRepsOfItem(true);
    EXPECT_EQ(selected(), (std::vector<std::string>{"b/8", "b/9"}));
    root->selectSubRepresentation(root->subFor(items["a"], 9));
    EXPECT_EQ(selected(), (std::vector<std::string>{"a/8", "b/8", "a/9", "b/9"}));
    EXPECT_EQ(selectedList(), (std::vector<std::string>{"a/8", "a/9", "b/8", "b/9"}));
    KTList* selectedItems = root->getItemsForSelectedRepresentations();
    // Four representations are selected but only two items: an item is listed once however many of
    // its representations are.
    EXPECT_EQ(selectedItems->getCount(), 2);
}

TEST_F(RepresentationSelectionTest, ARubberBandSelectsByFirstTypeOrByItem)
{
    // The band covers a/8 and b/9.
    const _KTRect band = KTMakeRect(0, 0, 100, 50);
    // Without the option only the first type in the list decides, so b/9 is left out although the
    // band meets it. With it, one representation met is enough for its item: a comes in by a/8 and
    // b by b/9, each in both types.
    struct Case {
        bool selectAll;
        std::vector<std::string> expected;
    } cases[] = {
        {false, {"a/8"}},
        {true, {"a/8", "b/8", "a/9", "b/9"}},
    };
    for (const Case& c : cases) {
        // Cleared before the option changes, because switching it on would extend whatever the
        // previous case had left selected.
        root->deselectAllSubRepresentations();
        root->setSelectAllRepsOfItem(c.selectAll);
        EXPECT_TRUE(root->selectSubRepresentationsInRect(band, listOf({type(8), type(9)}))) << c.selectAll;
        EXPECT_EQ(selected(), c.expected) << c.selectAll;
        EXPECT_EQ(selectedList(), [&] { auto e = c.expected; std::sort(e.begin(), e.end()); return e; }()) << c.selectAll;
        // The same band again changes nothing.
        EXPECT_FALSE(root->selectSubRepresentationsInRect(band, listOf({type(8), type(9)}))) << c.selectAll;
    }
    // A band elsewhere deselects what it left, except what is kept.
    root->setSelectAllRepsOfItem(false);
    root->deselectAllSubRepresentations();
    TestRep* a8 = root->subFor(items["a"], 8);
    TestRep* b8 = root->subFor(items["b"], 8);
    root->selectSubRepresentation(a8);
    // From x 290 to 340 the band meets b/8 alone.
    const _KTRect overB = KTMakeRect(290, 0, 50, 50);
    // The third argument lists representations that keep their selection though the band does not
    // meet them, here a/8.
    EXPECT_TRUE(root->selectSubRepresentationsInRect(overB, listOf({type(8)}), listOf({a8})));
    EXPECT_TRUE(a8->isSelected());
    EXPECT_TRUE(b8->isSelected());
    // The same band without that list: b/8 stays as it is, and the answer is true because a/8
    // loses its selection.
    EXPECT_TRUE(root->selectSubRepresentationsInRect(overB, listOf({type(8)})));
    EXPECT_FALSE(a8->isSelected());
    EXPECT_EQ(selectedList(), (std::vector<std::string>{"b/8"}));
}

TEST_F(RepresentationSelectionTest, SelectingByItemsAndTypesOnlyAdds)
{
    root->selectSubRepresentation(root->subFor(items["c"], 8));
    root->invalidations.clear();
    // Only type 9 of a and b is added. c/8 stays selected, unlike with a band, and the root itself
    // is not invalidated.
    root->selectRepsOfTypesForItems(listOf({type(9)}), listOf({items["a"], items["b"]}));
    EXPECT_EQ(selected(), (std::vector<std::string>{"c/8", "a/9", "b/9"}));
    EXPECT_TRUE(root->invalidations.empty());
}

//==============================================================================
// Hit testing

TEST_F(RepresentationTreeTest, TheTopmostSubrepresentationIsHitAndGapsHitNothing)
{
    // a covers x 0 to 40 and b 30 to 70, so they overlap by 10; c begins at 100, which leaves a
    // gap from 70 to 100 inside the parent's area.
    items["a"]->frame = KTMakeRect(0, 0, 40, 20);
    items["b"]->frame = KTMakeRect(30, 0, 40, 20);
    items["c"]->frame = KTMakeRect(100, 0, 20, 20);
    root->addSubRepresentationsOfType(type(8));
    // b is told to keep the hit position, which is read back after the probes.
    root->subFor(items["b"], 8)->knowsHitPosition = true;
    // The right edge is exclusive: b ends at 70, so x 69 hits it and x 70 hits nothing.
    struct Probe {
        _KTPoint point;
        const char* hit;
    } probes[] = {
        {{5, 5}, "a/8"},
        {{35, 5}, "b/8"},  // in both: the later one
        {{69, 19}, "b/8"}, // b's last pixel
        {{70, 5}, nullptr},
        {{85, 5}, nullptr}, // inside the parent's union, between children
        {{119, 19}, "c/8"},
    };
    for (const Probe& probe : probes) {
        auto* hit = static_cast<TestRep*>(root->getRepresentationAtPoint(probe.point));
        EXPECT_EQ(hit ? hit->name() : std::string("none"), probe.hit ? probe.hit : "none") << probe.point.x;
    }
    TestRep* b8 = root->subFor(items["b"], 8);
    // Measured from b's corner at (30, 0) against its size of 40 × 20: (40 - 30) / 40 is 0.25 and
    // 15 / 20 is 0.75. The absolute position stays 40.
    root->getRepresentationAtPoint(KTMakePoint(40, 15));
    EXPECT_EQ(b8->getRelativeHitPosition().x, 0.25f);
    EXPECT_EQ(b8->getRelativeHitPosition().y, 0.75f);
    EXPECT_EQ(b8->getHitPosition().x, 40);
    // Only the listed types at the first level.
    EXPECT_EQ(root->getRepresentationOfTypesAtPoint(listOf({type(9)}), KTMakePoint(5, 5)), nullptr);
    // The same point as in the line above, so the difference comes from the listed type alone.
    EXPECT_EQ(root->getRepresentationOfTypesAtPoint(listOf({type(8)}), KTMakePoint(5, 5)), root->subFor(items["a"], 8));
}

} // namespace
