// A representation's side of the display cycle: invalidation by aspect and
// mode, lazy rectangles, the invalid rectangles it collects, marking, drawing
// by levels, and the dragging snapshot.
#include "RepresentationTestSupport.h"

#include "KTUserInterface/Graphics/KTGraphicsTestSupport.h"

namespace {

using namespace reptest;

// Three notes of 30 × 20 stand at x 10, 60 and 110 in a 400 × 100 view, shown by the root in type
// 8. The rectangles the tests expect follow from these numbers.
class RepresentationDrawingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The journal is shared between tests, so lines of an earlier one would otherwise be
        // compared here.
        journal().clear();
        view = KTRef<TestRepresentationView>::adopt(KTNewObject<TestRepresentationView>());
        view->setFrame(KTMakeRect(0, 0, 400, 100));
        // The frame has to stay 400 wide: the snapshot test counts on the right edge being there.
        view->setAutosizeToRepresentations(false);
        melody = makeItem("m");
        const float x[] = {10, 60, 110};
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            KTRef<TestItem> note = makeItem(names[i], KTMakeRect(x[i], 10, 30, 20));
            melody->children->addObject(note.get());
            // The map holds plain pointers and owns nothing; the melody's child list keeps the
            // notes, so a test that removes a note should not use its entry afterwards.
            notes[names[i]] = note.get();
        }
        root = makeRoot(melody.get(), view.get());
        root->addSubRepresentationsOfType(type(8));
    }
    void TearDown() override
    {
        // Items and representations hold each other, so without disposal neither would be freed.
        melody->disposeRepresentations();
        // A context that a test left focused must not reach the next test.
        KTGraphicsContext::rollbackToFocusIndex(0);
    }
    // Pass only "a", "b" or "c": looking up another name would insert a null item into the map.
    TestRep* rep(const char* name) { return root->subFor(notes[name], 8); }
    // Draws everything once, so that every representation has committed.
    void drawAll()
    {
        // Drawing needs a target to draw into. The journal is cleared afterwards, so a test sees
        // only what it causes itself.
        ImageTarget target(400, 100);
        view->drawRect(view->getBounds());
        journal().clear();
    }
    // Runs the collecting step alone, without drawing. Areas of removed representations are used
    // up by it, while those of invalid ones are still there for a second call.
    std::vector<std::string> collect(_KTRect clip)
    {
        KTStorage* rects = newRectStorage();
        root->addInvalidRectsForRectToStorage(clip, rects);
        return describe(rects);
    }

    // Declared first and so destroyed last, after the references below have been released.
    ScopedPool pool;
    KTRef<TestRepresentationView> view;
    KTRef<TestItem> melody;
    std::map<std::string, TestItem*> notes;
    KTRef<TestRep> root;
};

TEST_F(RepresentationDrawingTest, RegisteringMarksOnlyTheInvalidOneAndReportsThePath)
{
    // The dot lies inside a's frame and is shown by a's representation in type 13, which gives a
    // path of three levels: root, a, dot.
    KTRef<TestItem> dot = makeItem("dot", KTMakeRect(12, 12, 2, 2));
    notes["a"]->children->addObject(dot.get());
    rep("a")->addSubRepresentationsOfType(type(13));
    drawAll();
    TestRep* dotRep = rep("a")->subFor(dot.get(), 13);
    ASSERT_NE(dotRep, nullptr);
    ASSERT_EQ(root->getInvalidMask(), 0);
    // Emptied so that the count below sees this one invalidation only.
    view->getInvalidRepresentations()->removeAllObjects();

    // The first argument holds the aspect bits, the second the mode. Mode 1 marks the dot alone,
    // yet lists it in a, a in the root and the root in the view, so the way down to it can be
    // found while the masks above stay 0.
    dotRep->invalidate(1, 1);
    EXPECT_EQ(dotRep->getInvalidMask(), 1);
    EXPECT_EQ(rep("a")->getInvalidMask(), 0);
    EXPECT_EQ(root->getInvalidMask(), 0);
    EXPECT_TRUE(rep("a")->getInvalidRepresentations()->containsObjectIdenticalTo(dotRep));
    EXPECT_TRUE(root->getInvalidRepresentations()->containsObjectIdenticalTo(rep("a")));
    EXPECT_FALSE(root->getInvalidRepresentations()->containsObjectIdenticalTo(rep("b")));
    ASSERT_EQ(view->getInvalidRepresentations()->getCount(), 1);
    EXPECT_EQ(view->getInvalidRepresentations()->getFirstObject(), root.get());
    notes["a"]->disposeRepresentations();
}

TEST_F(RepresentationDrawingTest, RecursingMarksTheSubtreeWithoutRegistering)
{
    drawAll();
    view->getInvalidRepresentations()->removeAllObjects();
    // Mode 2 goes down instead of up: the children get the mask and are listed in the root, but
    // the view is not told.
    root->invalidate(4, 2);
    EXPECT_EQ(root->getInvalidMask(), 4);
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(rep(name)->getInvalidMask(), 4) << name;
        EXPECT_TRUE(root->getInvalidRepresentations()->containsObjectIdenticalTo(rep(name))) << name;
    }
    EXPECT_EQ(view->getInvalidRepresentations()->getCount(), 0);
}

TEST_F(RepresentationDrawingTest, PositionAndShapeRecalculateOnceAtTheNextQuery)
{
    drawAll();
    // Pairs of aspect bits and expected calculations. Bits 2 and 4 each make the rectangles stale
    // and bit 1 does not; 6 sets both and still costs one calculation, as does -1 with every bit
    // set.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {4, 1}, {6, 1}, {-1, 1}};
    for (auto [aspects, calculations] : cases) {
        TestRep* a = rep("a");
        a->invalidate(aspects, 0);
        const int before = a->calcCount;
        // Four queries, of which the first alone may calculate.
        a->getAppearanceRect();
        a->getSelectionRect();
        a->getNewBackgroundRect();
        a->getAppearanceRect();
        EXPECT_EQ(a->calcCount - before, calculations) << aspects;
        // The item's frame is the same throughout: the flag follows the recalculation, not a
        // difference in the numbers.
        EXPECT_EQ(a->backgroundRectHasChanged(), calculations == 1) << aspects;
        // Drawing commits the new state, so the next case starts with nothing invalid.
        a->draw(KTInfiniteRect);
    }
}

TEST_F(RepresentationDrawingTest, AMovedWholeGivesOldAndNewAreasARedrawnOneItsCurrentArea)
{
    drawAll();
    // a moves and is invalidated with aspect 2, so its old and new places are both collected; b
    // gets aspect 1 and gives one area. In the narrow clip of 20 × 45 the old place keeps 10 of
    // its 30 units in width, the new one keeps 5 × 5, and b at x 60 drops out.
    notes["a"]->frame = KTMakeRect(15, 40, 30, 20);
    notes["a"]->invalidate(2);
    notes["b"]->invalidate(1);
    EXPECT_EQ(collect(KTMakeRect(0, 0, 400, 100)),
        (std::vector<std::string>{"(10, 10, 30, 20)", "(15, 40, 30, 20)", "(60, 10, 30, 20)"}));
    // Clipped to what shows.
    EXPECT_EQ(collect(KTMakeRect(0, 0, 20, 45)), (std::vector<std::string>{"(10, 10, 10, 20)", "(15, 40, 5, 5)"}));
}

TEST_F(RepresentationDrawingTest, ARemovedAreaIsCollectedOnceEvenOutsideTheClip)
{
    drawAll();
    melody->children->removeObject(notes["c"]);
    melody->children->removeObject(notes["a"]);
    // The removals take effect only here, where the last drawn areas of a (x 10 to 40) and c (x
    // 110 to 140) become pending.
    root->updateSubRepresentations();
    // a's area shows, c's does not; both are consumed.
    EXPECT_EQ(collect(KTMakeRect(0, 0, 100, 100)), (std::vector<std::string>{"(10, 10, 30, 20)"}));
    EXPECT_EQ(root->getPendingInvalidRects()->getCount(), 0);
    EXPECT_TRUE(collect(KTMakeRect(0, 0, 400, 100)).empty());
}

TEST_F(RepresentationDrawingTest, WithTwoLevelsMarkedRepresentationsDrawTwiceAndLeaveAfterTheLast)
{
    view->levels = 2;
    drawAll();
    notes["b"]->invalidate(1);
    ImageTarget target(400, 100);
    // The rectangle is b's own frame, so a and c have no part in this pass.
    view->drawRect(KTMakeRect(60, 10, 30, 20));
    EXPECT_EQ(journal(), (std::vector<std::string>{"willDraw (60, 10, 30, 20)", "background (60, 10, 30, 20) marked 1",
                             "draw b/8 level 0", "draw b/8 level 1", "didDraw (60, 10, 30, 20) level 1"}));
    // The marks must outlast level 0, because level 1 draws by them; only after the last level are
    // both lists emptied.
    EXPECT_EQ(root->getMarkedRepresentations()->getCount(), 0);
    EXPECT_EQ(root->getInvalidRepresentations()->getCount(), 0);
    EXPECT_EQ(view->getCurrentDrawingLevel(), -1);
}

TEST_F(RepresentationDrawingTest, AParentIsDrawnWholeOnlyWhenAllItsChildrenAreInvalid)
{
    for (const char* name : {"x", "y"}) {
        // Both dots lie inside a: x from 12 to 16 and y from 30 to 34.
        KTRef<TestItem> dot = makeItem(name, KTMakeRect(name[0] == 'x' ? 12 : 30, 12, 4, 4));
        notes["a"]->children->addObject(dot.get());
    }
    rep("a")->addSubRepresentationsOfType(type(13));
    drawAll();
    TestRep* x = static_cast<TestRep*>(rep("a")->getSubRepresentations()->getObjectAtIndex(0));
    x->invalidate(1, 1);
    {
        ImageTarget target(400, 100);
        view->drawRect(KTMakeRect(12, 12, 4, 4));
    }
    // One of a's two children is invalid, so that child is drawn by itself and neither its sibling
    // nor a is touched.
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "draw x/13 level 0"), 1);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "draw y/13 level 0"), 0);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "draw a/8 level 0"), 0);

    journal().clear();
    // Now a's whole subtree is invalid, and all three are drawn although the rectangle covers x
    // alone.
    notes["a"]->invalidate(1);
    {
        ImageTarget target(400, 100);
        view->drawRect(KTMakeRect(12, 12, 4, 4));
    }
    for (const char* line : {"draw x/13 level 0", "draw y/13 level 0", "draw a/8 level 0"})
        EXPECT_EQ(std::count(journal().begin(), journal().end(), line), 1) << line;
    notes["a"]->disposeRepresentations();
}

TEST_F(RepresentationDrawingTest, OnlySmallRepresentationsCacheTheirDrawings)
{
    // The limit is exclusive in both directions: 255 × 127 is cached, but a width of 256 or a
    // height of 128 is already too much for the largest image of 256 × 128.
    const struct {
        _KTSize size;
        bool caches;
    } cases[] = {{{255, 127}, true}, {{256, 1}, false}, {{1, 128}, false}, {{1, 1}, true}};
    for (auto c : cases) {
        notes["a"]->frame = KTMakeRect(5, 5, c.size.width, c.size.height);
        // Without aspect 4 the representation would go on answering from the rectangles of the
        // previous size.
        notes["a"]->invalidate(4);
        EXPECT_EQ(rep("a")->shouldCacheDrawings(), c.caches) << c.size.width << " x " << c.size.height;
    }
    EXPECT_EQ(rep("a")->getMaxCacheImageSize().width, 256);
    EXPECT_EQ(rep("a")->getMaxCacheImageSize().height, 128);
}

TEST_F(RepresentationDrawingTest, TheSnapshotHoldsTheVisiblePartAndStandsInForTheTree)
{
    // The item spans x 390 to 420 and the view ends at 400, so 10 of its 30 units are visible and
    // the snapshot is 10 × 20.
    KTRef<TestItem> dragged = makeItem("dragged", KTMakeRect(390, 10, 30, 20));
    dragged->red = 1;
    KTRef<TestRep> draggedRep = makeRoot(dragged.get(), view.get());
    draggedRep->makeMovedImage();
    ASSERT_NE(draggedRep->getCachedImage(), nullptr);
    EXPECT_EQ(draggedRep->getCachedImage()->getSize().width, 10);
    EXPECT_EQ(draggedRep->getCachedImage()->getSize().height, 20);

    // While the snapshot exists it is what draws, whatever the item says now.
    dragged->red = 0;
    dragged->blue = 1;
    {
        ImageTarget target(400, 100);
        draggedRep->draw(KTInfiniteRect);
        // x 395 lies in the visible strip and keeps the red of the snapshot; x 389 is just left of
        // the item and stays unpainted.
        EXPECT_EQ(target.pixel(395, 20).red, 255);
        EXPECT_EQ(target.pixel(395, 20).blue, 0);
        EXPECT_FALSE(target.isPainted(389, 20));
    }
    // With the snapshot gone the item is drawn live again, now in blue.
    draggedRep->releaseMovedImage();
    {
        ImageTarget target(400, 100);
        draggedRep->draw(KTInfiniteRect);
        EXPECT_EQ(target.pixel(395, 20).blue, 255);
    }

    // Scrolled out of view: no snapshot.
    dragged->frame = KTMakeRect(420, 10, 30, 20);
    dragged->invalidate(2);
    draggedRep->makeMovedImage();
    EXPECT_EQ(draggedRep->getCachedImage(), nullptr);
    // This item is not a child of the melody, so the fixture's TearDown does not reach it.
    dragged->disposeRepresentations();
}

} // namespace
