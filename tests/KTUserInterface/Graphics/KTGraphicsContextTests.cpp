// The graphics context's bookkeeping: the state stack and what restoring
// re-applies, attribute changes reaching the backend only when they change,
// clip arithmetic in base coordinates, transforms, and the focus stack with
// its rollback and its fatal imbalance.
#include "KTGraphicsTestSupport.h"

#include "KTFoundation/KTMemoryCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTUserInterface/Graphics/KTAffineTransform.h"
#include "KTUserInterface/Text/KTFont.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The font is never initialised with a face or size; the tests only need an object whose pointer
// can be told apart.
KTRef<KTFont> newFont() { return KTRef<KTFont>::adopt(KTNewObject<KTFont>()); }

// The argument order follows getMatrixParameters, with the translation last, so the identity is 1,
// 0, 0, 1, 0, 0.
void expectMatrix(KTAffineTransform* t, float a, float b, float c, float d, float tx, float ty)
{
    float v[6];
    t->getMatrixParameters(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    const float expected[6] = {a, b, c, d, tx, ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(v[i], expected[i]) << "value " << i;
}

using KTGraphicsContextTest = GraphicsTest;

TEST_F(KTGraphicsContextTest, FreshContextHasTheBaseRecord)
{
    KTRef<SpyContext> gc = SpyContext::make();
    // State indexes count from 1, the base record. The first saveState leads to 2, and rolling
    // back to 1 returns to the base.
    EXPECT_EQ(gc->getCurrentStateIndex(), 1);
    EXPECT_EQ(gc->getColor(), nullptr);
    EXPECT_EQ(gc->getFont(), nullptr);
    EXPECT_EQ(gc->getLineWidth(), 0);
    EXPECT_TRUE(gc->isAntialiasingEnabled());
    EXPECT_FALSE(gc->isPrinting());
    expectRect(gc->getClipRect(), KTInfiniteRect.x, KTInfiniteRect.y, KTInfiniteRect.width, KTInfiniteRect.height);
    expectMatrix(gc->getAffineTransform(), 1, 0, 0, 1, 0, 0);
}

TEST_F(KTGraphicsContextTest, RestoringReappliesWhatDiffersInTheFixedOrder)
{
    KTRef<SpyContext> gc = SpyContext::make();
    KTRef<KTFont> font = newFont();
    // Each attribute is changed after the save, so that restoring has to re-apply all six. An
    // attribute left out here would be missing from the expected list.
    gc->saveState();
    gc->translateByPoint(KTMakePoint(3, 4));
    gc->setFont(font.get());
    gc->setColor(KTColor::whiteColor());
    gc->addClipRect(KTMakeRect(0, 0, 5, 5));
    gc->setLineWidth(2);
    gc->setAntialiasingEnabled(false);
    // Drops the calls made by the setters, so that what follows comes from restoreState alone.
    gc->calls.clear();

    gc->restoreState();

    // The order is part of the expectation: the transform goes first, the clip rectangle after it,
    // and the backend's own restore comes last.
    EXPECT_EQ(gc->calls, (std::vector<std::string>{"transform", "font", "color", "clipRect", "lineWidth", "antialiasing", "restore"}));
    EXPECT_EQ(gc->getFont(), nullptr);
    EXPECT_EQ(gc->getColor(), nullptr);
    EXPECT_EQ(gc->getLineWidth(), 0);
    EXPECT_EQ(gc->getTranslation().x, 0);
}

TEST_F(KTGraphicsContextTest, RestoringWithNothingChangedReappliesNothing)
{
    KTRef<SpyContext> gc = SpyContext::make();
    KTColor* black = KTColor::blackColor();
    gc->setColor(black);
    gc->saveState();
    gc->setColor(KTColor::whiteColor());
    // The very object that was current at the save is set again, so restoring finds no difference
    // although the colour changed twice in between.
    gc->setColor(black);
    gc->calls.clear();
    gc->restoreState();
    EXPECT_EQ(gc->calls, (std::vector<std::string>{"restore"}));
    EXPECT_EQ(gc->getColor(), black);
}

TEST_F(KTGraphicsContextTest, ColourReachesTheBackendOnlyForAnotherObject)
{
    KTRef<SpyContext> gc = SpyContext::make();
    KTColor* grey = KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f);
    gc->setColor(grey);
    gc->calls.clear();
    gc->setColor(grey);
    EXPECT_TRUE(gc->calls.empty());
    // Equal components are not enough to skip the backend; the comparison is by object.
    gc->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(gc->calls, (std::vector<std::string>{"color"}));
    // Both values are those of a fresh context, so neither call reaches the backend and the count
    // stays at 1.
    gc->setLineWidth(0);
    gc->setAntialiasingEnabled(true);
    EXPECT_EQ(gc->calls.size(), 1u);
}

TEST_F(KTGraphicsContextTest, SavedRecordsKeepTheirOwnTransformAndColour)
{
    KTRef<SpyContext> gc = SpyContext::make();
    KTColor* red = KTColor::createWithRGBValues(1, 0, 0);
    gc->setColor(red);
    gc->translateByPoint(KTMakePoint(1, 2));
    // Kept as a pointer to show two things later: a saved record works on a transform of its own,
    // and the rollback brings back this same object.
    KTAffineTransform* outer = gc->getAffineTransform();
    // More records than the stack's first capacity: the storage moves them.
    for (int i = 0; i < 40; ++i) {
        gc->saveState();
        gc->translateByPoint(KTMakePoint(1, 0));
    }
    EXPECT_NE(gc->getAffineTransform(), outer);
    // The translation starts at 1 and each of the 40 records adds 1 to the one it was copied from,
    // which gives 41.
    EXPECT_EQ(gc->getTranslation().x, 41);
    gc->rollbackToStateIndex(1);
    EXPECT_EQ(gc->getCurrentStateIndex(), 1);
    EXPECT_EQ(gc->getAffineTransform(), outer);
    EXPECT_EQ(gc->getTranslation().x, 1);
    EXPECT_EQ(gc->getColor(), red);
}

TEST_F(KTGraphicsContextTest, RestoringTheBaseRecordRaisesAndKeepsIt)
{
    KTRef<SpyContext> gc = SpyContext::make();
    KTException* raised = KTCatchException([&] { gc->restoreState(); });
    ASSERT_NE(raised, nullptr);
    // The expression is that of the failed assertion. The base record must still be there and
    // usable, which the line width set below shows.
    EXPECT_EQ(assertedExpression(raised), "_currentState");
    EXPECT_EQ(gc->getCurrentStateIndex(), 1);
    gc->setLineWidth(3);
    EXPECT_EQ(gc->getLineWidth(), 3);
}

TEST_F(KTGraphicsContextTest, ClipRectanglesAreKeptInBaseCoordinates)
{
    KTRef<SpyContext> gc = SpyContext::make();
    gc->translateByPoint(KTMakePoint(10, 20));
    gc->addClipRect(KTMakeRect(0, 0, 100, 50));
    // The rectangle is stored as (10, 20, 100, 50) in base coordinates, and reading it takes the
    // translation off again, so it comes back as it was given.
    expectRect(gc->getClipRect(), 0, 0, 100, 50);
    gc->saveState();
    gc->addClipRect(KTMakeRect(50, 0, 100, 50));
    // In x the new clip covers 50 to 150 and the old one 0 to 100, so 50 to 100 remains.
    expectRect(gc->getClipRect(), 50, 0, 50, 50);
    gc->resetTransform();
    // Without translation the stored rectangle shows itself.
    expectRect(gc->getClipRect(), 60, 20, 50, 50);
    gc->restoreState();
    gc->resetTransform();
    // Restoring brings back the first clip. The second one, which narrowed it to start at 60,
    // leaves no trace.
    expectRect(gc->getClipRect(), 10, 20, 100, 50);
}

TEST_F(KTGraphicsContextTest, ClipsThatDoNotMeetLeaveTheZeroRectangle)
{
    KTRef<SpyContext> gc = SpyContext::make();
    gc->addClipRect(KTMakeRect(0, 0, 10, 10));
    gc->addClipRect(KTMakeRect(20, 20, 10, 10));
    // The gap between 10 and 20 must not turn into a negative width or height.
    expectRect(gc->getClipRect(), 0, 0, 0, 0);
}

TEST_F(KTGraphicsContextTest, InfiniteClipStaysInfinite)
{
    KTRef<SpyContext> gc = SpyContext::make();
    // Meeting the infinite clip of a fresh context with another infinite one must not change its
    // edges, for instance by overflow when they are added up.
    gc->addClipRect(KTInfiniteRect);
    const _KTRect clip = gc->getClipRect();
    expectRect(clip, KTInfiniteRect.x, KTInfiniteRect.y, KTInfiniteRect.width, KTInfiniteRect.height);
}

TEST_F(KTGraphicsContextTest, ClipsBeyondSixteenBitsAreNotCut)
{
    KTRef<SpyContext> gc = SpyContext::make();
    // 40000 + 100 = 40100 lies above 32767, the largest signed 16-bit value, and the lower edge at
    // 70100 lies above 65535, the largest unsigned one.
    gc->translateByPoint(KTMakePoint(0, 40000));
    gc->addClipRect(KTMakeRect(0, 100, 200, 30000));
    gc->resetTransform();
    expectRect(gc->getClipRect(), 0, 40100, 200, 30000);
}

TEST_F(KTGraphicsContextTest, RotatingAndResettingGivesTheIdentity)
{
    KTRef<SpyContext> gc = SpyContext::make();
    // After the turn the translation no longer runs along the base axes, so resetting has to clear
    // the whole matrix and not just subtract an offset.
    gc->rotateByDegrees(90);
    gc->translateByPoint(KTMakePoint(5, 6));
    gc->resetTransform();
    expectMatrix(gc->getAffineTransform(), 1, 0, 0, 1, 0, 0);
}

TEST_F(KTGraphicsContextTest, TranslatingByZeroIsSkipped)
{
    KTRef<SpyContext> gc = SpyContext::make();
    // Taken before the scaling and checked after it, which shows that the context changes its
    // transform in place.
    KTAffineTransform* t = gc->getAffineTransform();
    gc->scaleBy(2, 2);
    gc->translateByPoint(KTMakePoint(0, 0));
    expectMatrix(t, 2, 0, 0, 2, 0, 0);
}

TEST_F(KTGraphicsContextTest, FocusStackNamesTheCurrentContext)
{
    KTRef<SpyContext> a = SpyContext::make();
    KTRef<SpyContext> b = SpyContext::make();
    EXPECT_EQ(KTGraphicsContext::getCurrentContext(), nullptr);
    a->lockFocus();
    b->lockFocus();
    EXPECT_EQ(KTGraphicsContext::getCurrentContext(), b.get());
    // The index is the number of entries on the stack, so an empty stack gives 0.
    EXPECT_EQ(KTGraphicsContext::getCurrentFocusIndex(), 2);
    b->unlockFocus();
    EXPECT_EQ(KTGraphicsContext::getCurrentContext(), a.get());
    a->unlockFocus();
    EXPECT_EQ(KTGraphicsContext::getCurrentFocusIndex(), 0);
    // The first context sees a single lock and unlock; taking and leaving focus on top of it does
    // not reach it again.
    EXPECT_EQ(a->calls, (std::vector<std::string>{"lockFocus", "unlockFocus"}));
}

TEST_F(KTGraphicsContextTest, ThreadSaveFocusLeavesTheStackAlone)
{
    KTRef<SpyContext> gc = SpyContext::make();
    // The backend still gets its lock and unlock calls, but getCurrentContext does not learn of
    // this context.
    gc->lockFocusThreadSave();
    EXPECT_EQ(KTGraphicsContext::getCurrentContext(), nullptr);
    gc->unlockFocusThreadSave();
    EXPECT_EQ(gc->calls, (std::vector<std::string>{"lockFocus", "unlockFocus"}));
}

TEST_F(KTGraphicsContextTest, RollbackUnlocksEveryContextAtItsBaseRecord)
{
    KTRef<SpyContext> a = SpyContext::make();
    KTRef<SpyContext> b = SpyContext::make();
    // The stack becomes a, b, a, with one, two and one saved records on top of the base. Rolling
    // back to 1 takes off the upper a and then b, and leaves the first entry.
    a->lockFocus();
    a->saveState();
    b->lockFocus();
    b->saveState();
    b->saveState();
    a->lockFocus();  // focused twice: the inner entry unwinds it already
    a->saveState();
    // Read before the rollback, since the index has dropped to 1 by the time it is compared.
    const int depth = KTGraphicsContext::getCurrentFocusIndex();
    EXPECT_EQ(KTGraphicsContext::rollbackToFocusIndex(1), 1);
    EXPECT_EQ(a->getCurrentStateIndex(), 1);
    EXPECT_EQ(b->getCurrentStateIndex(), 1);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(KTGraphicsContext::rollbackToFocusIndex(0), 0);
    EXPECT_EQ(KTGraphicsContext::getCurrentContext(), nullptr);
}

TEST_F(KTGraphicsContextTest, UnfinishedShapesRaiseNotImplemented)
{
    ImageTarget image(4, 4);
    // Each name is used twice, to label a failure and to build the expected reason, so it must be
    // spelled exactly as the function is.
    for (auto [name, call] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"fillEllipse", [&] { image.gc->fillEllipse(KTMakePoint(1, 1), KTMakeRect(0, 0, 2, 2)); }},
             {"strokeEllipse", [&] { image.gc->strokeEllipse(KTMakePoint(1, 1), KTMakeRect(0, 0, 2, 2)); }},
         }) {
        KTException* raised = KTCatchException(call);
        ASSERT_NE(raised, nullptr) << name;
        EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
        EXPECT_EQ(std::string(raised->getReason()->getCString()),
            "Function " + name + " not implemented yet in KTUserInterface/KTGraphicsContext.");
    }
}

TEST_F(KTGraphicsContextTest, DrawingWithoutBackendRaises)
{
    // The base class is created directly instead of the spy, so nothing stands behind the drawing
    // call and it has to raise an assertion.
    KTRef<KTGraphicsContext> gc = KTRef<KTGraphicsContext>::adopt(KTNewObject<KTGraphicsContext>());
    KTException* raised = KTCatchException([&] { gc->strokeLine(0, 0, 1, 1); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException");
}

TEST(KTGraphicsContextDeathTest, UnbalancedUnlockEndsTheProcess)
{
    // EXPECT_EXIT runs the block in a child process and matches its standard error, which is why
    // the handler prints the message there. If the body returns, the exit code 0 makes the
    // expectation fail, since EXIT_FAILURE is required.
    auto expectFatal = [](auto body) {
        EXPECT_EXIT(
            {
                ScopedPool pool;
                KTRegisterErrorHandler([](const char* message) { std::fprintf(stderr, "%s\n", message); });
                body();
                std::exit(0);
            },
            ::testing::ExitedWithCode(EXIT_FAILURE), "KTGraphicsContext: Lock/unlock focus not balanced");
    };
    // With an empty stack.
    expectFatal([] { SpyContext::make()->unlockFocus(); });
    // With another context on top.
    expectFatal([] {
        KTRef<SpyContext> a = SpyContext::make();
        KTRef<SpyContext> b = SpyContext::make();
        // The order is what matters: both contexts hold focus, and the call below names the one
        // underneath.
        a->lockFocus();
        b->lockFocus();
        a->unlockFocus();
    });
}

} // namespace
