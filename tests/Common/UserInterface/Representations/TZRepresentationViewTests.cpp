// The representation view: from invalid roots to display rectangles, the
// registration without a window, growing with the content anchor, selecting
// roots, and the order of a drawing pass.
#include "RepresentationTestSupport.h"

#include "KTUserInterface/Graphics/KTGraphicsTestSupport.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"

namespace {

using namespace reptest;

// A recording view of 1000 by 200 in a host of the same size, without a window. Tests read two
// records: the view's displayed list, with the rectangles it was asked to show, and the global
// journal, with the drawing steps. Both must be empty before the action under test.
class RepresentationViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        journal().clear();
        host = KTRef<KTView>::adopt(KTNewObject<KTView>());
        host->setFrame(KTMakeRect(0, 0, 1000, 200));
        view = KTRef<TestRepresentationView>::adopt(KTNewObject<TestRepresentationView>());
        view->setFrame(KTMakeRect(0, 0, 1000, 200));
        // Keeps the frame fixed while melodies are added, so that a redraw of the whole view is
        // (0, 0, 1000, 200). The growing test switches this back on.
        view->setAutosizeToRepresentations(false);
        host->addSubview(view.get());
        // Cleared last, because placing the view in its host may already have recorded rectangles.
        view->displayed.clear();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the view still exists while its
        // representations are disposed of.
        for (auto& item : roots)
            item->disposeRepresentations();
        // Drops whatever focus a test left on the graphics context, so that the next test starts
        // from the bottom of the stack.
        KTGraphicsContext::rollbackToFocusIndex(0);
    }
    // A melody of count notes, 10 wide, 20 apart, shown with type 8.
    TestRep* addMelody(int count, float y = 0)
    {
        // Melodies are numbered by the roots so far, m0, m1 and so on, but the notes of each start
        // again at n0; journal lines alone do not tell two melodies apart.
        KTRef<TestItem> melody = makeItem("m" + std::to_string(roots.size()));
        for (int i = 0; i < count; ++i) {
            KTRef<TestItem> note = makeItem("n" + std::to_string(i), KTMakeRect(float(i) * 20, y, 10, 10));
            melody->children->addObject(note.get());
        }
        KTRef<TestRep> root = makeRoot(melody.get(), view.get());
        root->addSubRepresentationsOfType(type(8));
        roots.push_back(melody);
        // The local reference ends here, so the caller gets a pointer that owns nothing.
        return root.get();
    }
    // Uses up the redraw of the whole view that a first update asks for, then empties both
    // records. Without it, single invalid rectangles would be lost in that redraw.
    void drawWhole()
    {
        ImageTarget target(1000, 200);
        view->drawRect(view->getBounds());
        journal().clear();
        view->displayed.clear();
    }

    ScopedPool pool;
    KTRef<KTView> host;
    KTRef<TestRepresentationView> view;
    std::vector<KTRef<TestItem>> roots;
};

TEST_F(RepresentationViewTest, ManyInvalidRectanglesBecomeTheirUnion)
{
    // The two sides of the limit: 40 rectangles are still passed on one by one, 41 are merged.
    for (int count : {40, 41}) {
        TestRep* root = addMelody(count);
        drawWhole();
        auto* melody = static_cast<TestItem*>(root->getDisplayedItem());
        for (int i = 0; i < count; ++i)
            static_cast<TestItem*>(melody->children->getObjectAtIndex(i))->invalidate(1);
        view->updateInvalidDisplayRectsFromInvalidReps();
        if (count == 40) {
            // Note 39 is the last and starts at 39 * 20 = 780. With 41 notes the last starts at
            // 800 and ends at 810, which is the width of the union.
            ASSERT_EQ(view->displayed.size(), 40u);
            EXPECT_EQ(describe(view->displayed.front()), "(0, 0, 10, 10)");
            EXPECT_EQ(describe(view->displayed.back()), "(780, 0, 10, 10)");
        } else {
            ASSERT_EQ(view->displayed.size(), 1u);
            EXPECT_EQ(describe(view->displayed.front()), "(0, 0, 810, 10)");
        }
        // Empties the view for the next round, which would otherwise count these notes too.
        // TearDown visits this melody again, so disposing twice has to be harmless.
        melody->disposeRepresentations();
    }
}

// drawWhole is left out on purpose: the view has never drawn, so the whole bounds replace the
// rectangles of the two notes, and the list of invalid representations is emptied all the same.
TEST_F(RepresentationViewTest, TheFirstUpdateRedrawsTheWholeView)
{
    addMelody(2);
    view->updateInvalidDisplayRectsFromInvalidReps();
    ASSERT_EQ(view->displayed.size(), 1u);
    EXPECT_EQ(describe(view->displayed.front()), "(0, 0, 1000, 200)");
    EXPECT_EQ(view->getInvalidRepresentations()->getCount(), 0);
}

TEST_F(RepresentationViewTest, WithoutAWindowTheRootViewIsMarkedAtItsOrigin)
{
    KTRef<KTRootView> rootView = KTRef<KTRootView>::adopt(KTNewObject<KTRootView>());
    rootView->setFrame(KTMakeRect(0, 0, 300, 300));
    view->removeFromSuperview();
    rootView->addSubview(view.get());
    TestRep* root = addMelody(1);
    // Attaching the view and adding the melody may have marked areas already; only the mark made
    // by invalidate is to be counted.
    rootView->getInvalidRects()->removeAllElements();
    static_cast<TestItem*>(root->getDisplayedItem())->invalidate(1);
    EXPECT_EQ(describe(rootView->getInvalidRects()), (std::vector<std::string>{"(0, 0, 1, 1)"}));
    // The view belongs to the fixture and outlives the local root view, so it is taken out first.
    view->removeFromSuperview();
}

TEST_F(RepresentationViewTest, GrowingLeftMovesTheAnchorAndScrollsSoThatNothingMoves)
{
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    clip->setFrame(KTMakeRect(0, 0, 200, 100));
    view->removeFromSuperview();
    view->setFrame(KTMakeRect(0, 0, 400, 100));
    clip->setDocumentView(view.get());
    clip->setDocumentViewOffset(KTMakePoint(50, 0));
    view->setAutosizeToRepresentations(true);
    TestRep* root = addMelody(1, 10);
    // Settles the bounds with autosizing on, so that the move below is measured from a known
    // state.
    view->_calcRepresentationsRect();
    TestRep* note = root->sub(0);
    auto* item = static_cast<TestItem*>(note->getDisplayedItem());
    const float onScreenBefore = note->getAppearanceRect().x - clip->getDocumentViewOffset().x;

    item->frame = KTMakeRect(-10, 10, 10, 10);
    item->invalidate(2);
    // Width, anchor and scroll offset all shift by the same 110: 400 to 510, 0 to 110 and 50 to
    // 160. The note at -10 is then drawn at 110 - 10 = 100. On screen it goes from 0 - 50 = -50 to
    // 100 - 160 = -60, which is its own move of 10 and nothing more.
    EXPECT_EQ(view->getFrame().width, 510);
    EXPECT_EQ(view->getFrame().height, 100);
    EXPECT_EQ(view->getContentAnchor().x, 110);
    EXPECT_EQ(view->getContentAnchor().y, 0);
    EXPECT_EQ(clip->getDocumentViewOffset().x, 160);
    EXPECT_EQ(note->getAppearanceRect().x, 100);
    EXPECT_EQ(note->getAppearanceRect().x - clip->getDocumentViewOffset().x, onScreenBefore - 10);
    // A move inside the grown bounds leaves the size alone.
    item->frame = KTMakeRect(-5, 10, 10, 10);
    // With the anchor at 110 the note now lies at 105, well inside the frame.
    item->invalidate(2);
    EXPECT_EQ(view->getFrame().width, 510);
    // Detached before the local clip view is released, since the view lives on in the fixture.
    clip->setDocumentView(nullptr);
}

TEST_F(RepresentationViewTest, SelectingTheSelectedRootChangesNothing)
{
    TestRep* first = addMelody(1);
    TestRep* second = addMelody(1);
    // Both flags stand in for a finished drawing pass. Left unset, the redraw expected below could
    // come from the first update instead of the selection.
    view->setBackImageValid(true);
    view->setDisplayIsCurrent(true);
    EXPECT_TRUE(view->setSelectedRepresentation(first));
    EXPECT_TRUE(first->isSelected());
    // The first root was added before the second, so finding it last shows that selecting moves a
    // root to the end of the list.
    EXPECT_EQ(view->getObjectRepresentations()->getLastObject(), first);
    EXPECT_EQ(first->getDisplayedItem()->getCurrentRepresentation(), first);
    view->updateInvalidDisplayRectsFromInvalidReps();
    ASSERT_EQ(view->displayed.size(), 1u);
    EXPECT_EQ(describe(view->displayed.front()), "(0, 0, 1000, 200)");

    view->displayed.clear();
    // False means that nothing changed; the empty record after the update confirms that no redraw
    // was requested either.
    EXPECT_FALSE(view->setSelectedRepresentation(first));
    view->updateInvalidDisplayRectsFromInvalidReps();
    EXPECT_TRUE(view->displayed.empty());

    EXPECT_TRUE(view->setSelectedRepresentation(second));
    EXPECT_FALSE(first->isSelected());
    // Disposing of an unselected root leaves the selection alone; disposing of the selected one
    // must reset it to null, or the view would keep a dangling pointer.
    first->disposeRepresentation();
    EXPECT_EQ(view->getSelectedRepresentation(), second);
    second->disposeRepresentation();
    EXPECT_EQ(view->getSelectedRepresentation(), nullptr);
    EXPECT_EQ(view->getObjectRepresentations()->getCount(), 0);
}

// An overview shows the melody the editor shows: selecting in the overview
// must not take the melody's selection away from the editor.
TEST_F(RepresentationViewTest, AnOverviewNeverBecomesTheCurrentRepresentation)
{
    TestRep* editorRoot = addMelody(2);
    auto* melody = static_cast<TestItem*>(editorRoot->getDisplayedItem());
    view->setSelectedRepresentation(editorRoot);
    editorRoot->selectSubRepresentation(editorRoot->sub(1));

    KTRef<TestRepresentationView> overview = KTRef<TestRepresentationView>::adopt(KTNewObject<TestRepresentationView>());
    // This switch is what makes the view an overview here, and it has to be set before a root is
    // selected.
    overview->registersAsCurrent = false;
    KTRef<TestRep> overviewRoot = makeRoot(melody, overview.get());
    overviewRoot->addSubRepresentationsOfType(type(8));
    overview->setSelectedRepresentation(overviewRoot.get());
    EXPECT_EQ(melody->getCurrentRepresentation(), editorRoot);
    // The overview's root has no selected notes, so a count of 1 can only come from the editor's
    // root.
    EXPECT_EQ(static_cast<TZDisplayRep*>(melody->getCurrentRepresentation())->getSelectedRepresentations()->getCount(), 1);
}

TEST_F(RepresentationViewTest, ADrawingPassRunsItsStepsInOrder)
{
    addMelody(3);
    ImageTarget target(1000, 200);
    // Remembered to check that the pass restores as many graphics states as it saves.
    const int state = target.gc->getCurrentStateIndex();
    // Columns 0 to 29 touch n0 (0 to 9) and n1 (20 to 29). The third note starts at 40 and must
    // not appear in the journal.
    view->drawRect(KTMakeRect(0, 0, 30, 10));
    EXPECT_EQ(journal(), (std::vector<std::string>{"makeBackImage", "willDraw (0, 0, 30, 10)",
                             "background (0, 0, 30, 10) marked 2", "draw n0/8 level 0", "draw n1/8 level 0",
                             "didDraw (0, 0, 30, 10) level 0"}));
    // The level is 0 while the pass draws and -1 outside it.
    EXPECT_EQ(view->getCurrentDrawingLevel(), -1);
    EXPECT_EQ(view->getInvalidRepresentations()->getCount(), 0);
    EXPECT_EQ(target.gc->getCurrentStateIndex(), state);
    // The background is white inside the rectangle only.
    EXPECT_EQ(target.pixel(25, 5).red, 255);
    // Column 30 is the first one beyond the rectangle.
    EXPECT_FALSE(target.isPainted(30, 5));

    // The back image stays valid: the next pass does not rebuild it.
    journal().clear();
    view->drawRect(KTMakeRect(0, 0, 30, 10));
    EXPECT_NE(journal().front(), "makeBackImage");
}

} // namespace
