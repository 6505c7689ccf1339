// Drag and drop at the root view over the scripted platform drags: dragging
// information, crossing views, the answers' cursors and drop actions, the
// Option key, drops, and drags that views start.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "Platform/Events/PlatformDrags.h"

namespace {

// Records the dragging callbacks that reach it and answers as told.
class TestDropView : public KTView {
    KT_DECLARE_CLASS(TestDropView)
public:
    // Returns none whatever the answer field says. A cursor or drop action that matches the field
    // therefore has to come from draggingUpdated, which follows within the same move.
    int draggingEntered(KTDraggingInfo* info) override
    {
        record("entered " + name, info);
        return KTDragOperationNone;
    }
    int draggingUpdated(KTDraggingInfo* info) override
    {
        record("updated " + name, info);
        return answer;
    }
    // Does not go through record(), so the last mask, location and window stay those of the
    // callback before it. Tests rely on this when they read them after the drag has left.
    void draggingExited(KTDraggingInfo*) override { log().push_back("exited " + name); }
    bool prepareForDragOperation(KTDraggingInfo* info) override
    {
        record("prepare " + name, info);
        return prepares;
    }
    bool performDragOperation(KTDraggingInfo* info) override
    {
        record("perform " + name, info);
        // The text is read while the drop is being performed, and kept even if the view then
        // answers false. Without such an object droppedText keeps its former value.
        if (KTObject* text = info->getDraggingPasteboard()->getObjectForType(KTSTR("KTStringPboardType")))
            droppedText = testUtf8(KTCast<KTString>(text));
        return performs;
    }
    void concludeDragOperation(KTDraggingInfo*) override { log().push_back("conclude " + name); }

    // One log shared by the views, so that the order of calls across two views can be compared. It
    // outlives a test, which is why SetUp clears it.
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> entries;
        return entries;
    }
    void record(const std::string& entry, KTDraggingInfo* info)
    {
        log().push_back(entry);
        lastMask = info->getDraggingSourceOperationMask();
        lastLocation = info->getDraggingLocation();
        lastWindow = info->getDraggingDestinationWindow();
    }

    std::string name;
    int answer = KTDragOperationCopy;
    bool prepares = true;
    bool performs = true;
    // -1 means that no callback has recorded a mask yet; 0 is a real result, meaning that no
    // operation is allowed.
    int lastMask = -1;
    _KTPoint lastLocation{0, 0};
    // Not owned, and used just for comparing addresses.
    KTWindow* lastWindow = nullptr;
    std::string droppedText;
};
KT_IMPLEMENT_CLASS(TestDropView, KTView)

// Tells what the drag pasteboard tells its data sources.
class TestDragSource : public KTObject, public KTPasteboardDataSource {
    KT_DECLARE_CLASS(TestDragSource)
public:
    void dragIsCanceled(KTPasteboard*, KTString*) override { ++cancelled; }
    // A count rather than a flag, so that a second notice for the same drag would show.
    int cancelled = 0;
};
KT_IMPLEMENT_CLASS(TestDragSource, KTObject)

using Step = Platform::HeadlessDrags::Step;

// The coordinates are screen coordinates: with the content at 200, 100 the point 250, 130 is 50,
// 30 in the window.
Step moveTo(KTWindow* window, double x, double y, bool option = false) { return Step{Step::Move, window->getPrivate(), x, y, option}; }
Step dropOn(KTWindow* window, double x, double y) { return Step{Step::Drop, window->getPrivate(), x, y, false}; }

// Fixture with two drop views of 100 by 100 side by side. On the screen the left one covers x from
// 200 to 300 and the right one from 300 to 400, so the tests aim at 250 and 350.
class DraggingTest : public ViewTest {
protected:
    void SetUp() override
    {
        // Comes before makeWindow(), because the new window registers its drag handlers with this
        // same shared object.
        Platform::HeadlessDrags::shared().reset();
        TestDropView::log().clear();
        KTPasteboardCleanUpHandler(nullptr);
        window = makeWindow();
        left = addDropView("left", KTMakeRect(0, 0, 100, 100));
        right = addDropView("right", KTMakeRect(100, 0, 100, 100));
    }
    void TearDown() override
    {
        // The window is closed and released before the shared drags are reset. The left and right
        // pointers are invalid from then on.
        window->close();
        window = KTRef<KTWindow>();
        KTPasteboardCleanUpHandler(nullptr);
        Platform::HeadlessDrags::shared().reset();
    }
    // The local reference ends with the function, so the returned pointer is valid only as long as
    // the window holds the view.
    TestDropView* addDropView(const char* name, _KTRect frame)
    {
        KTRef<TestDropView> view = KTRef<TestDropView>::adopt(KTNewObject<TestDropView>());
        view->name = name;
        view->setFrame(frame);
        window->addView(view.get());
        return view.get();
    }
    // Another program's drag of a text over the window (content at 200, 100).
    int playForeignDrag(const std::vector<Step>& steps, unsigned allowed = Platform::DragActionsOfPlatform)
    {
        auto pasteboard = std::make_shared<Platform::Pasteboard>("foreign drag");
        Platform::PasteboardForeignItem item;
        // A foreign item carries a platform flavor, not a pasteboard type of the toolkit. The view
        // still asks for KTStringPboardType, so the text also has to pass through that conversion.
        item.flavors.push_back({"public.utf8-plain-text", {'h', 'i'}});
        pasteboard->setForeignContents({item});
        // Gives back the drag's final status as its source sees it: 0 for an accepted drop and
        // DragCancelledError for a refused one.
        return Platform::HeadlessDrags::shared().playIncomingDrag(pasteboard, allowed, steps);
    }
    const std::vector<Platform::HeadlessDrags::Answer>& answers() { return Platform::HeadlessDrags::shared().getAnswers(); }
    KTEvent* mouseDownEvent() { return KTEventForPlatformEvent(mouseRecord(Platform::InputEvent::MouseDown, window.get(), 250, 130)); }

    KTRef<KTWindow> window;
    TestDropView* left = nullptr;
    TestDropView* right = nullptr;
};

} // namespace

TEST(DraggingInfo, AFreshInfoAllowsEveryOperationAndHasNoLocation)
{
    ScopedPool pool;
    KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, so a fresh info includes the private bit 8, which incoming
    // drags never show.
    EXPECT_EQ(info->getDraggingSourceOperationMask(), 63);
    // The value stands for no location, since 0, 0 would be a real point. A float holds it
    // exactly, so comparing for equality works.
    EXPECT_EQ(info->getDraggingLocation().x, 999998.0f);
    EXPECT_EQ(info->getDraggingLocation().y, 999998.0f);
    EXPECT_EQ(info->getDraggingPasteboard(), nullptr);
    EXPECT_TRUE(info->isLocal());
    KTDictionary* userInfo = info->getUserInfo();
    // The dictionary is kept, not made anew for each call, so what a view stores there can be
    // found again.
    EXPECT_EQ(info->getUserInfo(), userInfo);

    KTRef<KTPasteboard> pasteboard = KTRef<KTPasteboard>::adopt(KTNewObject<KTPasteboard>());
    info->init(1, KTMakePoint(3, 4), pasteboard.get(), nullptr);
    // One info is set up again and again during a drag. A repeated init must replace the values
    // without retaining the same pasteboard twice: one reference here and one in the info make 2.
    info->init(17, KTMakePoint(5, 6), pasteboard.get(), nullptr);
    EXPECT_EQ(pasteboard->getRetainCount(), 2) << "the same pasteboard is held once";
    EXPECT_EQ(info->getDraggingSourceOperationMask(), 17);
    EXPECT_EQ(info->getDraggingLocation().x, 5.0f);
    // Drops the last reference to the info, whose deallocation must let go of the pasteboard.
    info = KTRef<KTDraggingInfo>();
    EXPECT_EQ(pasteboard->getRetainCount(), 1);
}

TEST_F(DraggingTest, CrossingViewsCallsExitedThenEnteredBeforeUpdated)
{
    // The first move gives entered and updated, the second stays in the left view and gives just
    // updated, the third crosses over, and Leave ends the visit to the right view.
    playForeignDrag({moveTo(window.get(), 250, 130), moveTo(window.get(), 260, 140), moveTo(window.get(), 350, 130),
        Step{Step::Leave}});
    EXPECT_EQ(TestDropView::log(), (std::vector<std::string>{"entered left", "updated left", "updated left", "exited left",
                                       "entered right", "updated right", "exited right"}));
    // Left by the second move: 260 - 200 = 60 and 140 - 100 = 40. The later exit records no
    // location.
    EXPECT_EQ(left->lastLocation.x, 60.0f) << "root-view coordinates";
    EXPECT_EQ(left->lastLocation.y, 40.0f);
    EXPECT_EQ(left->lastWindow, window.get());
    EXPECT_EQ(KTRootView::getCurrentDragDestination(), nullptr);
    // An assertion that stops the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(answers().empty());
    EXPECT_EQ(answers().back().message, Platform::DragMessageLeaveWindow);
    // The right view answered copy, so without a reset on leaving, the copy cursor would still be
    // set.
    EXPECT_EQ(answers().back().cursor, Platform::DragCursor::Arrow);
}

TEST_F(DraggingTest, TheAnswerChoosesCursorAndDropAction)
{
    struct Case {
        int answer;
        Platform::DragCursor cursor;
        unsigned dropAction;
    };
    // Move and generic share the plain arrow and differ in the drop action alone. Private permits
    // no action, as none does, but leaves the cursor as it is instead of showing the refusal.
    const Case cases[] = {
        {KTDragOperationNone, Platform::DragCursor::NotAllowed, 0},
        {KTDragOperationCopy, Platform::DragCursor::CopyArrow, Platform::DragActionCopy},
        {KTDragOperationLink, Platform::DragCursor::AliasArrow, Platform::DragActionLink},
        {KTDragOperationMove, Platform::DragCursor::Arrow, Platform::DragActionMove},
        {KTDragOperationGeneric, Platform::DragCursor::Arrow, Platform::DragActionGeneric},
        {KTDragOperationPrivate, Platform::DragCursor::Unchanged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Answers pile up over the runs; after clearing, index 0 is the answer to this round's
        // move.
        Platform::HeadlessDrags::shared().clearAnswers();
        left->answer = c.answer;
        playForeignDrag({moveTo(window.get(), 250, 130), Step{Step::Leave}});
        ASSERT_GE(answers().size(), 1u);
        EXPECT_EQ(answers()[0].cursor, c.cursor);
        EXPECT_EQ(answers()[0].dropAction, c.dropAction);
        // Even a view that answers none yields status 0: while the drag moves, a refusal is told
        // through the cursor and the drop action.
        EXPECT_EQ(answers()[0].status, 0);
    }
}

TEST_F(DraggingTest, ADropOnARefusingViewIsNotAccepted)
{
    left->answer = KTDragOperationNone;
    left->prepares = false;
    // Two results are checked: the source sees a cancelled drag, while the window's own handler
    // answers that the drop was not accepted.
    EXPECT_EQ(playForeignDrag({moveTo(window.get(), 250, 130), dropOn(window.get(), 250, 130)}), Platform::DragCancelledError);
    EXPECT_EQ(answers().back().status, Platform::DragNotAcceptedError);
    EXPECT_EQ(TestDropView::log().back(), "prepare left") << "performDragOperation is not called";

    TestDropView::log().clear();
    // The answer is still none here, yet the drop gets as far as performDragOperation: what
    // prepare and perform return decides, not the last answer. A failed perform is not followed by
    // conclude.
    left->prepares = true;
    left->performs = false;
    EXPECT_EQ(playForeignDrag({moveTo(window.get(), 250, 130), dropOn(window.get(), 250, 130)}), Platform::DragCancelledError);
    EXPECT_EQ(TestDropView::log().back(), "perform left");
}

TEST_F(DraggingTest, AnAcceptedDropReadsTheDraggedDataAndConcludes)
{
    right->answer = KTDragOperationMove;
    EXPECT_EQ(playForeignDrag({moveTo(window.get(), 350, 130), dropOn(window.get(), 350, 130)}), 0);
    // The view gets its exit before prepare, so state that a view drops on exit is already gone
    // when the drop itself starts.
    EXPECT_EQ(TestDropView::log(), (std::vector<std::string>{"entered right", "updated right", "exited right", "prepare right",
                                       "perform right", "conclude right"}));
    EXPECT_EQ(right->droppedText, "hi");
    EXPECT_EQ(right->lastMask, KTDragOperationMove) << "the drop carries the drop action";
    EXPECT_EQ(answers().back().status, 0);
}

TEST_F(DraggingTest, OptionLeavesOnlyCopyAndThePrivateBitNeverComesIn)
{
    playForeignDrag({moveTo(window.get(), 250, 130)}, Platform::DragActionsOfPlatform | 8);
    // The source also offers bit 8, and it is filtered out: 63 without 8 leaves 55.
    EXPECT_EQ(left->lastMask, 1 | 2 | 4 | 16 | 32);
    playForeignDrag({moveTo(window.get(), 250, 130, true)});
    EXPECT_EQ(left->lastMask, KTDragOperationCopy);
    playForeignDrag({moveTo(window.get(), 250, 130, true)}, Platform::DragActionMove);
    // Option narrows the mask to copy, and this source allows just move, so nothing is left. The
    // view is still called: otherwise the copy mask of the run before would remain.
    EXPECT_EQ(left->lastMask, 0);
}

TEST_F(DraggingTest, ADragAViewStartsRunsOverItsOwnWindow)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    pasteboard->setObjectForType(KTSTR("dragged"), KTSTR("KTStringPboardType"), 0);
    // The script has to be set beforehand, because dragImage runs the whole drag before it
    // returns; the checks below rely on that.
    Platform::HeadlessDrags::shared().setScript({moveTo(window.get(), 350, 130), dropOn(window.get(), 350, 130)});
    KTImage* image = KTImage::createOffscreenBitmapWithSize(KTMakeSize(8, 4));
    window->getRootView()->dragImage(image, KTMakePoint(10, 10), mouseDownEvent(), nullptr, KTDragOperationEvery);
    EXPECT_EQ(Platform::HeadlessDrags::shared().getTrackedDragCount(), 1);
    EXPECT_EQ(Platform::HeadlessDrags::shared().getLastImageWidth(), 8);
    // 55 is 1 + 2 + 4 + 16 + 32: bit 8 is removed on the way out too, although every operation was
    // asked for.
    EXPECT_EQ(Platform::HeadlessDrags::shared().getLastAllowableActions(), 55u) << "never the private bit";
    EXPECT_EQ(right->droppedText, "dragged");
}

TEST_F(DraggingTest, ACancelledDragTellsTheDragPasteboard)
{
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    pasteboard->reset();
    KTRef<TestDragSource> source = KTRef<TestDragSource>::adopt(KTNewObject<TestDragSource>());
    // The type is promised by a data source instead of being stored as data, which is how the
    // source comes to hear of the cancellation.
    pasteboard->setDataSourceForType(source.get(), 1, KTSTR("TZMelodyPboardType"));
    Platform::HeadlessDrags::shared().setScript({moveTo(window.get(), 250, 130), Step{Step::Cancel}});
    window->getRootView()->dragImage(KTImage::createOffscreenBitmapWithSize(KTMakeSize(8, 4)), KTMakePoint(0, 0), mouseDownEvent(),
        nullptr, KTDragOperationCopy);
    EXPECT_EQ(source->cancelled, 1);
    // Cancelling over a view must still give it its exit and clear the current destination, as
    // leaving the window does.
    EXPECT_EQ(TestDropView::log().back(), "exited left");
    EXPECT_EQ(KTRootView::getCurrentDragDestination(), nullptr);
}

// Each logged failure has a block and a LogCapture of its own, so a message from one attempt
// cannot satisfy the check of another.
TEST_F(DraggingTest, ADragThatCannotStartIsLoggedAndNotRun)
{
    Platform::HeadlessDrags& drags = Platform::HeadlessDrags::shared();
    KTImage* image = KTImage::createOffscreenBitmapWithSize(KTMakeSize(8, 4));
    KTRootView* root = window->getRootView();
    {
        LogCapture log;
        drags.failNextCreate(-108);
        root->dragImage(image, KTMakePoint(0, 0), mouseDownEvent(), nullptr, KTDragOperationCopy);
        EXPECT_TRUE(log.contains("Cannot create drag"));
    }
    {
        LogCapture log;
        drags.failNextImage(Platform::DragBadImageError);
        root->dragImage(image, KTMakePoint(0, 0), mouseDownEvent(), nullptr, KTDragOperationCopy);
        EXPECT_TRUE(log.contains("Cannot set drag image: -1852"));
    }
    {
        LogCapture log;
        // A key event cannot serve as the mouse event that starts a drag, so the conversion fails
        // and the drag is given up with a log entry.
        root->dragImage(image, KTMakePoint(0, 0), KTEvent::createKeyEventWithKeyDescription(KTSTR("A")), nullptr, KTDragOperationCopy);
        EXPECT_TRUE(log.contains("Cannot convert carbon event to event record"));
    }
    // None of the three attempts reached tracking, the one whose drag was created before its image
    // failed included.
    EXPECT_EQ(drags.getTrackedDragCount(), 0);
    // A missing image is treated as a caller's error: it raises an exception that names the
    // argument, while platform failures are just logged.
    KTException* raised = KTCatchException([&] { root->dragImage(nullptr, KTMakePoint(0, 0), mouseDownEvent(), nullptr, 1); });
    ASSERT_TRUE(raised);
    EXPECT_NE(testUtf8(raised->getReason()).find("anImage"), std::string::npos);
}

TEST_F(DraggingTest, AWindowThatLeavesTakesItsHandlersAlong)
{
    EXPECT_TRUE(Platform::HeadlessDrags::shared().hasHandlers(window->getPrivate()));
    EXPECT_TRUE(window->getRootView()->isDropEnabled());
    // The handlers follow the drop state of the root view: turning drops off removes them and
    // turning them on installs them again for the same window.
    window->getRootView()->_disableDrop();
    EXPECT_FALSE(Platform::HeadlessDrags::shared().hasHandlers(window->getPrivate()));
    window->getRootView()->_enableDrop();
    EXPECT_TRUE(Platform::HeadlessDrags::shared().hasHandlers(window->getPrivate()));
}
