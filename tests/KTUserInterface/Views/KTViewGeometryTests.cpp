// View geometry: autoresizing, the size negotiation with siblings and up to
// the window, undoable frame edits, zooming, trimming and geometry names.
#include "KTViewTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTModuleView.h"

#include <gtest/gtest.h>

namespace {

// Answers a geometry description, so that it is collected.
class TestGeometryView : public KTView {
    KT_DECLARE_CLASS(TestGeometryView)
public:
    // The tests look only at the key under which this is collected, so the text itself does not
    // matter.
    KTObject* getGeometryDescription() override { return KTSTR("layout"); }
};
KT_IMPLEMENT_CLASS(TestGeometryView, KTView)

template <class T = KTView>
KTRef<T> makeGeometryView(_KTRect frame, int mask = 0)
{
    // The frame is set while the view has no superview, so no negotiation takes place whatever the
    // mask. Tests add the view afterwards.
    KTRef<T> view = KTRef<T>::adopt(KTNewObject<T>());
    view->setFrame(frame);
    view->setAutoresizingMask(mask);
    return view;
}

void expectFrame(KTView* view, _KTRect frame, const char* what)
{
    // Compares exactly, which works because the expected frames are whole numbers. Each value has
    // its own check, so a failure shows which one is off.
    const _KTRect f = view->getFrame();
    EXPECT_EQ(f.x, frame.x) << what;
    EXPECT_EQ(f.y, frame.y) << what;
    EXPECT_EQ(f.width, frame.width) << what;
    EXPECT_EQ(f.height, frame.height) << what;
}

using ViewGeometryTest = ViewTest;

TEST_F(ViewGeometryTest, SubviewsFollowTheirMasksWhenTheSuperviewGrows)
{
    struct Case {
        int mask;
        _KTRect after;
    } cases[] = {
        {0, KTMakeRect(10, 10, 20, 20)},
        {KTViewWidthSizable | KTViewMinXMargin, KTMakeRect(10, 10, 70, 20)},
        {KTViewMinXMargin | KTViewMinYMargin, KTMakeRect(60, 40, 20, 20)},
        {KTViewHeightSizable | KTViewMaxYMargin, KTMakeRect(10, 10, 20, 50)},
    };
    // The parent grows by 50 in width and 30 in height. A sizable width or height takes the whole
    // growth even when a margin is flexible too: 20 + 50 = 70 wide at an unchanged x. With only
    // the near margins flexible, the child moves by (50, 30).
    for (const Case& c : cases) {
        KTRef<KTView> parent = makeGeometryView(KTMakeRect(0, 0, 100, 100));
        parent->setAutoresizesSubviews(true);
        KTRef<KTView> child = makeGeometryView(KTMakeRect(10, 10, 20, 20), c.mask);
        parent->addSubview(child.get());
        parent->setFrameSize(KTMakeSize(150, 130));
        expectFrame(child.get(), c.after, "mask");
    }
}

// Superview P 200 x 100: A (0, 0, 100, 40) autoresizes P; B (0, 40, 200, 60)
// below it; optionally C (100, 0, 100, 40) beside A.
struct Negotiation {
    KTRef<KTView> p = makeGeometryView(KTMakeRect(0, 0, 200, 100));
    KTRef<KTView> a = makeGeometryView(KTMakeRect(0, 0, 100, 40));
    KTRef<KTView> b;
    // Null unless a mask for C was given.
    KTRef<KTView> c;

    // A negative cMask means no C at all. Zero cannot serve for that, because it is a real mask: a
    // C that cannot stretch, as the conflict test needs.
    Negotiation(int bMask, int cMask = -1)
    {
        b = makeGeometryView(KTMakeRect(0, 40, 200, 60), bMask);
        // Makes a size change of A start the negotiation with its siblings and P. P itself has no
        // superview here, so the matter ends with it.
        a->setAutoresizesSuperview(true);
        p->addSubview(a.get());
        p->addSubview(b.get());
        if (cMask >= 0) {
            c = makeGeometryView(KTMakeRect(100, 0, 100, 40), cMask);
            p->addSubview(c.get());
        }
    }
};

TEST_F(ViewGeometryTest, SiblingsMoveStretchOrLetTheSuperviewGrow)
{
    {
        Negotiation n(KTViewHeightSizable);
        // A grows by 10. B gives up those 10 from its height and keeps its lower edge at 50 + 50 =
        // 100, so P need not change.
        n.a->setFrameSize(KTMakeSize(100, 50));
        expectFrame(n.b.get(), KTMakeRect(0, 50, 200, 50), "B absorbs");
        expectFrame(n.p.get(), KTMakeRect(0, 0, 200, 100), "P keeps its height");
    }
    {
        Negotiation n(0);
        // B cannot shrink, so it is pushed down whole. Its lower edge comes to 50 + 60 = 110, and
        // P takes that height.
        n.a->setFrameSize(KTMakeSize(100, 50));
        expectFrame(n.b.get(), KTMakeRect(0, 50, 200, 60), "B moves");
        expectFrame(n.p.get(), KTMakeRect(0, 0, 200, 110), "P grows");
    }
    {
        Negotiation n(0, KTViewHeightSizable);
        // C stands beside A in the same row and takes the new row height of 50 through its height
        // bit.
        n.a->setFrameSize(KTMakeSize(100, 50));
        expectFrame(n.c.get(), KTMakeRect(100, 0, 100, 50), "C stretches");
    }
}

TEST_F(ViewGeometryTest, AConflictLeavesEveryFrameAsItWas)
{
    {
        Negotiation n(0, 0);
        const std::string expected = "is not able to resize";
        // C lies in A's row but has no height bit, so the growth cannot be carried out. The
        // exception has to leave A, B, C and P untouched.
        KTException* exception = KTCatchException([&] { n.a->setFrameSize(KTMakeSize(100, 50)); });
        // An assertion rather than an expectation, because the pointer is dereferenced next.
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(exception->getName()->getCString(), "KTViewGeometryException");
        EXPECT_NE(std::string(exception->getReason()->getCString()).find("due to conflicting views: "), std::string::npos);
        expectFrame(n.a.get(), KTMakeRect(0, 0, 100, 40), "A");
        expectFrame(n.b.get(), KTMakeRect(0, 40, 200, 60), "B");
        expectFrame(n.c.get(), KTMakeRect(100, 0, 100, 40), "C");
        expectFrame(n.p.get(), KTMakeRect(0, 0, 200, 100), "P");
    }
    {
        // The vertical half moves B; the horizontal half then finds B in
        // A's columns without a width bit: B goes back too.
        Negotiation n(KTViewHeightSizable);
        KTException* exception = KTCatchException([&] { n.a->setFrameSize(KTMakeSize(110, 50)); });
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(exception->getName()->getCString(), "KTViewGeometryException");
        expectFrame(n.a.get(), KTMakeRect(0, 0, 100, 40), "A");
        // After the vertical half alone B would be at (0, 50, 200, 50), as in the test above, so
        // this check notices a rollback that forgets the siblings.
        expectFrame(n.b.get(), KTMakeRect(0, 40, 200, 60), "B");
        expectFrame(n.p.get(), KTMakeRect(0, 0, 200, 100), "P");
    }
}

TEST_F(ViewGeometryTest, AChangeDeepInsideResizesTheWindowByTheSameAmount)
{
    KTRef<KTWindow> window = makeWindow();
    // Read from the window for the relative checks. The absolute sizes further down fit only a
    // window that starts with a content size of 200 x 100, so a change of that size in makeWindow
    // breaks them.
    const _KTSize before = window->getContentSize();
    KTRef<KTView> p = makeGeometryView(KTMakeRect(0, 0, 200, 100));
    KTRef<KTView> s = makeGeometryView(KTMakeRect(0, 0, 200, 100));
    p->setAutoresizesSuperview(true);
    s->setAutoresizesSuperview(true);
    p->addSubview(s.get());
    window->addView(p.get());
    // The change of (+30, +40) passes from S through P and the root view to the window, and each
    // of them must end up larger by that amount.
    s->setFrameSize(KTMakeSize(230, 140));
    EXPECT_EQ(window->getContentSize().width, before.width + 30);
    EXPECT_EQ(window->getContentSize().height, before.height + 40);
    expectFrame(p.get(), KTMakeRect(0, 0, 230, 140), "P");
    expectFrame(window->getRootView(), KTMakeRect(0, 0, 230, 140), "root");
    // The window follows the growth in height, then refuses the narrower
    // width: the window and every frame go back.
    window->setMinContentSize(KTMakeSize(220, 16));
    // The width of 210 is under the minimum of 220, while the height of 170 is allowed. A single
    // refused dimension must therefore undo the accepted one as well.
    KTException* exception = KTCatchException([&] { s->setFrameSize(KTMakeSize(210, 170)); });
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(window->getContentSize().width, 230);
    EXPECT_EQ(window->getContentSize().height, 140);
    expectFrame(p.get(), KTMakeRect(0, 0, 230, 140), "P after the refusal");
    expectFrame(s.get(), KTMakeRect(0, 0, 230, 140), "S after the refusal");
}

TEST_F(ViewGeometryTest, OneUndoRevertsTheWholeNegotiation)
{
    Negotiation n(KTViewHeightSizable);
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTUndoManager> manager = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    context->setUndoManager(manager.get());
    // Only P is added to the context, yet the edits of its subviews A and B are undone too.
    context->addObject(n.p.get());
    n.a->_editFrameSize(KTMakeSize(100, 50));
    // The editing state is kept by the class, not by a view, so it must be cleared once the edit
    // returns or it would affect other views.
    EXPECT_FALSE(KTView::_isEditingFrameSize());
    expectFrame(n.b.get(), KTMakeRect(0, 50, 200, 50), "B edited");
    // Comes after the edit and before undo(), so that the edit's frame is finished. The single
    // undo() then brings back A's size together with B's move and shrinking.
    manager->newUndoFrame();
    manager->undo();
    expectFrame(n.a.get(), KTMakeRect(0, 0, 100, 40), "A undone");
    expectFrame(n.b.get(), KTMakeRect(0, 40, 200, 60), "B undone");
    // Called while the manager and the views still exist. The locals go in reverse order of
    // declaration: manager, context, then the views in n.
    context->responderHierarchyWillBeReleased();
}

TEST_F(ViewGeometryTest, ZoomingWorksInsideAClipViewOnly)
{
    KTRef<KTClipView> clip = makeGeometryView<KTClipView>(KTMakeRect(0, 0, 50, 50));
    KTRef<KTView> document = makeGeometryView(KTMakeRect(0, 0, 100, 100));
    clip->setDocumentView(document.get());
    document->zoomInVertically();
    // The figures fit a factor of the square root of 2 with the fraction dropped: 100 becomes
    // 141.4, so 141, and back again 99.7, so 99. Zooming in and out therefore does not return to
    // 100.
    EXPECT_EQ(document->getFrame().height, 141);
    document->zoomOutVertically();
    EXPECT_EQ(document->getFrame().height, 99);
    document->zoomIn();
    // Starts from a width of 100, which also shows that the two vertical zooms left the width
    // alone.
    EXPECT_EQ(document->getFrame().width, 141);
    KTRef<KTView> alone = makeGeometryView(KTMakeRect(0, 0, 100, 100));
    alone->zoomIn();
    EXPECT_EQ(alone->getFrame().height, 100);
    EXPECT_EQ(alone->getFrame().width, 100);
}

TEST_F(ViewGeometryTest, ScrollingARectangleIntoViewMovesTheDocument)
{
    KTRef<KTClipView> clip = makeGeometryView<KTClipView>(KTMakeRect(0, 0, 50, 50));
    KTRef<KTView> document = makeGeometryView(KTMakeRect(0, 0, 200, 200));
    clip->setDocumentView(document.get());
    struct Case {
        _KTRect rect;
        _KTPoint offset;
    } cases[] = {
        {KTMakeRect(100, 120, 10, 10), KTMakePoint(60, 80)},  // below and right: its far corner shows
        {KTMakeRect(10, 10, 5, 5), KTMakePoint(10, 10)},      // above and left: its near corner shows
        {KTMakeRect(0, 0, 500, 500), KTMakePoint(0, 0)},      // too large: its top-left part
    };
    // The cases build on one another, as each starts from the offset the one before left. In the
    // first, the far corner (110, 130) less the clip size of 50 gives (60, 80). From there the
    // second rectangle lies above and left, and the offset goes back to (10, 10).
    for (const Case& c : cases) {
        EXPECT_TRUE(document->scrollRectToVisible(c.rect));
        EXPECT_EQ(clip->getDocumentViewOffset().x, c.offset.x) << c.rect.x;
        EXPECT_EQ(clip->getDocumentViewOffset().y, c.offset.y) << c.rect.y;
    }
    // Offsets are whole numbers inside the document.
    clip->setDocumentViewOffset(KTMakePoint(500, 2.7f));
    // 500 is limited to the document size less the clip size, 200 - 50 = 150; 2.7 loses its
    // fraction.
    EXPECT_EQ(clip->getDocumentViewOffset().x, 150);
    EXPECT_EQ(clip->getDocumentViewOffset().y, 2);
    // Not a clip view's document view: nothing moves.
    KTRef<KTView> inner = makeGeometryView(KTMakeRect(0, 0, 20, 20));
    document->addSubview(inner.get());
    // The answer is true although nothing scrolls, so the result does not tell whether the offset
    // changed.
    EXPECT_TRUE(inner->scrollRectToVisible(KTMakeRect(0, 150, 10, 10)));
    EXPECT_EQ(clip->getDocumentViewOffset().y, 2);
}

TEST_F(ViewGeometryTest, TrimmingMovesTheSubviewsToTheMargins)
{
    KTRef<KTView> view = makeGeometryView(KTMakeRect(7, 8, 300, 300));
    view->setAutoresizesSubviews(true);
    // The sizable width is a trap: the view shrinks from 300 to 50, and this subview would change
    // its width if it autoresized during trimming.
    KTRef<KTView> a = makeGeometryView(KTMakeRect(20, 30, 10, 10), KTViewWidthSizable);
    KTRef<KTView> b = makeGeometryView(KTMakeRect(50, 30, 10, 20));
    view->addSubview(a.get());
    view->addSubview(b.get());
    view->trimToMargins(KTMakeSize(5, 5));
    // Together the subviews span (20, 30) to (60, 50). Moving that corner to the margins shifts
    // both by (-15, -25), which keeps their distance from each other.
    expectFrame(a.get(), KTMakeRect(5, 5, 10, 10), "a");
    expectFrame(b.get(), KTMakeRect(35, 5, 10, 20), "b");
    // The span of 40 x 20 plus a margin of 5 on each side; the origin stays where it was.
    expectFrame(view.get(), KTMakeRect(7, 8, 50, 30), "trimmed");
    // The subviews must not autoresize while the view shrinks, yet the setting has to be the same
    // afterwards.
    EXPECT_TRUE(view->autoresizesSubviews());
}

TEST_F(ViewGeometryTest, GeometryNamesCarryTheModuleName)
{
    KTRef<KTModuleView> module = makeGeometryView<KTModuleView>(KTMakeRect(0, 0, 100, 100));
    KTRef<TestGeometryView> split = makeGeometryView<TestGeometryView>(KTMakeRect(0, 0, 10, 10));
    KTRef<TestGeometryView> twin = makeGeometryView<TestGeometryView>(KTMakeRect(0, 0, 10, 10));
    split->setGeometryName(KTSTR("split"));
    module->addSubview(split.get());
    KTRef<KTDictionary> dict = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    module->collectGeometryDescriptions(dict.get());
    EXPECT_NE(dict->getObjectForKey(KTSTR("split")), nullptr);
    module->setUIName(KTSTR("Main"));
    // A new dictionary is needed, or the plain key from the first collection would still be in it.
    dict = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    module->collectGeometryDescriptions(dict.get());
    EXPECT_NE(dict->getObjectForKey(KTSTR("Main.split")), nullptr);
    EXPECT_EQ(dict->getObjectForKey(KTSTR("split")), nullptr);
    // Two views of one full name.
    twin->setGeometryName(KTSTR("split"));
    module->addSubview(twin.get());
    // Both views now come to the full name Main.split, and the second one fails. The check below
    // looks for the text of the failed condition, so rewording that condition breaks this test.
    KTException* exception = KTCatchException([&] { module->collectGeometryDescriptions(KTDictionary::create()); });
    ASSERT_NE(exception, nullptr);
    EXPECT_NE(std::string(exception->getReason()->getCString()).find("!dict->containsKey(n)"), std::string::npos);
}

TEST_F(ViewGeometryTest, AnUnchangedFrameMarksNothing)
{
    KTRef<KTWindow> window = makeWindow();
    TestRecordingView* view = addView(window.get(), KTMakeRect(10, 10, 20, 20));
    KTRootView* root = window->getRootView();
    // Clears what adding the view invalidated, so that needsDisplay() answers for the calls below
    // alone.
    root->displayIfNeeded();
    view->setFrame(KTMakeRect(10, 10, 20, 20));
    EXPECT_FALSE(root->needsDisplay());
    view->moveBy(KTMakePoint(5, 0));
    EXPECT_TRUE(root->needsDisplay());
    view->moveToBeInvisible();
    // With a size of 20 the view ends at (-20, -20), wholly above and left of its superview's
    // origin.
    expectFrame(view, KTMakeRect(-40, -40, 20, 20), "invisible");
}

} // namespace
