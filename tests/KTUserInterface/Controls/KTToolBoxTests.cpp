// The tool box: its choice, geometry, notifications and drawing; the pop-up
// over headless windows with scripted mouse moves; the tool box view.
#include "Controls/KTControlTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTMemoryCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Controls/KTToolBoxView.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <string>
#include <vector>

namespace {

// Records the sender of every notification it hears.
class ToolBoxNotificationRecorder : public KTObject {
    KT_DECLARE_CLASS(ToolBoxNotificationRecorder)
public:
    // Names are copied to strings, while senders are kept as bare pointers without a reference, so
    // they serve for identity checks while the sender is alive. Both vectors grow together, so one
    // index describes one notification.
    void handleNotification(KTNotification* notification) override
    {
        names.push_back(testUtf8(notification->getName()));
        senders.push_back(notification->getSender());
    }
    std::vector<std::string> names;
    std::vector<KTObject*> senders;
};

} // namespace

// Pairs with KT_DECLARE_CLASS in the class body. The unnamed namespace is closed around it and
// reopened below; the class name is still found here because names in an unnamed namespace are
// visible in the enclosing scope.
KT_IMPLEMENT_CLASS(ToolBoxNotificationRecorder, KTObject)

namespace {

KTImage* solidImage(float red, float green, float blue, float size = 16)
{
    KTImage* image = KTImage::createOffscreenBitmapWithSize(KTMakeSize(size, size));
    image->lockFocus();
    // The current context is the image's own only between lockFocus and unlockFocus, so it has to
    // be fetched after the lock.
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(red, green, blue));
    context->fillRect(KTMakeRect(0, 0, size, size));
    image->unlockFocus();
    return image;
}

// Builds the user info a tool or subtool needs in order to send something: an action stored under
// the key "action". The list gives each object before its key and ends with a null pointer.
KTDictionary* actionInfo(const char* name)
{
    return KTDictionary::createWithObjectsAndKeys(KTAction::createWithName(KTString::createWithCString(name)), KTSTR("action"), nullptr);
}

// Flattens the received actions to their names in order of arrival, so one comparison checks
// content, order and count. The open and close actions of a pop-up appear in it too, unless a test
// turns them off.
std::vector<std::string> namesOf(const TestActionRecorder* recorder)
{
    std::vector<std::string> names;
    for (const TestReceivedAction& action : recorder->received)
        names.push_back(action.name);
    return names;
}

class ToolBoxTest : public ViewTest {
protected:
    void SetUp() override
    {
        simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        // This is set through a static method, so it would outlast the test; TearDown resets the
        // registry for that reason.
        KTAppearance::setCurrentAppearance(simple.get());
        recorder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
        toolBox = KTRef<KTToolBox>::adopt(KTNewObject<KTToolBox>());
        toolBox->setResponder(recorder.get());
        // Six tools "tool0" ... "tool5"; tool 1 has three subtools "sub0" ... "sub2".
        for (int i = 0; i < 6; ++i) {
            const std::string name = "tool" + std::to_string(i);
            // Adding the first tool selects it, so every test starts with tool 0 chosen unless it
            // selects another.
            KTToolBoxTool* tool = toolBox->addToolWithImageToolTipUserInfo(solidImage(1, 0, 0), KTString::createWithCString(name.c_str()),
                actionInfo(name.c_str()));
            // Only tool 1 gets a column, which lets tests compare a tool with subtools against
            // tools without. Its three cells make the 20 by 60 column that the pop-up tests look
            // for.
            if (i == 1)
                for (int j = 0; j < 3; ++j) {
                    const std::string sub = "sub" + std::to_string(j);
                    tool->addSubtoolWithImageToolTipUserInfo(solidImage(0, 0, 1), KTString::createWithCString(sub.c_str()),
                        actionInfo(sub.c_str()));
                }
        }
        window = makeWindow();
        window->orderFront();
    }
    void TearDown() override
    {
        toolBox->setResponder(nullptr);
        _KTAppearanceResetRegistry();
    }

    // Stands in for the idle loop. The tool box queues its notifications, so an observer hears
    // nothing until this is called.
    void fireQueued() { KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications(); }
    // A move with the button held, queued for the tracking loop.
    void drag(double x, double y) { headless()->postInputEvent(mouseRecord(Platform::InputEvent::MouseDragged, window.get(), x, y)); }
    // Only queues the release. It must be posted before the call that starts tracking, because
    // that call does not return until tracking is over.
    void release(double x, double y) { headless()->postInputEvent(mouseRecord(Platform::InputEvent::MouseUp, window.get(), x, y)); }
    KTEvent* pressAt(double x, double y)
    {
        return KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(float(x), float(y)), 1, KTPrimaryMouseButton, 0);
    }
    // The content rectangle of the pop-up window of that size (they stay
    // until the pool drains, hidden), or a zero rectangle.
    Platform::ScreenRect popUpWindowOfSize(double width, double height)
    {
        // Returns the first overlay with exactly this content size. Size is what tells the windows
        // apart: the row of six tools is 120 by 20 and the column of tool 1 is 20 by 60. A width
        // of 0 in the result means that none was found.
        for (Platform::WindowIdentifier id : headless()->getWindowsFrontToBack()) {
            const Platform::WindowStyle* style = headless()->getWindowStyle(id);
            const Platform::ScreenRect rect = headless()->getWindowContentRect(id);
            if (style && style->kind == Platform::WindowStyle::Overlay && rect.width == width && rect.height == height)
                return rect;
        }
        return Platform::ScreenRect{};
    }

    // Members are released in reverse order, so the window and the tool box let go before the
    // recorder and the appearance they were set up with.
    KTRef<KTAppearance> simple;
    KTRef<TestActionRecorder> recorder;
    KTRef<KTToolBox> toolBox;
    KTRef<KTWindow> window;
};

TEST_F(ToolBoxTest, TheFirstToolAddedIsSelectedAndLaterOnesLeaveTheChoice)
{
    KTRef<KTToolBox> empty = KTRef<KTToolBox>::adopt(KTNewObject<KTToolBox>());
    EXPECT_EQ(empty->indexOfSelectedTool(), -1);
    EXPECT_EQ(empty->selectedTool(), nullptr);
    EXPECT_EQ(toolBox->indexOfSelectedTool(), 0);
    // The choice is moved off 0 first; otherwise an add that wrongly reselected the first tool
    // would go unnoticed.
    toolBox->selectToolWithIndex(3);
    toolBox->addToolWithImageToolTipUserInfo(solidImage(0, 1, 0), KTSTR("late"), nullptr);
    EXPECT_EQ(toolBox->indexOfSelectedTool(), 3);
    // The maximum is taken over all tools: tool 1 has three subtools and the others none.
    EXPECT_EQ(toolBox->getMaximumSubtoolCount(), 3);
}

TEST_F(ToolBoxTest, PointsFindTheirToolAndSubtoolCells)
{
    // Cells are 20 units square, so six tools in one row make 120 by 20.
    EXPECT_EQ(toolBox->getToolBarSize().width, 120);
    EXPECT_EQ(toolBox->getToolBarSize().height, 20);
    struct Case {
        float x, y;
        int tool;
    };
    // The index is the x position divided by 20 and rounded down, so 59.9 gives 2 and 119 gives 5.
    // Points outside the bar give -1, and so does 119.5, although it lies within the 120 unit
    // width; y 20 is already below the row.
    for (const Case& c : {Case{59.9f, 10, 2}, Case{120, 10, -1}, Case{0, 0, 0}, Case{119, 19, 5}, Case{119.5f, 10, -1}, Case{-0.1f, 5, -1},
             Case{10, 20, -1}})
        EXPECT_EQ(toolBox->getToolIndexForPoint(KTMakePoint(c.x, c.y)), c.tool) << c.x << ", " << c.y;
    // Subtools are found in the selected tool's column only.
    EXPECT_EQ(toolBox->getSubtoolIndexForPoint(KTMakePoint(5, 5)), -1) << "tool 0 has no subtools";
    toolBox->selectToolWithIndex(1);
    // Subtools are counted downwards in column coordinates: y 59 falls in cell 2, y 60 is past the
    // third cell, and x 20 is already to the right of the column.
    for (const Case& c : {Case{5, 59, 2}, Case{5, 60, -1}, Case{20, 5, -1}, Case{0, 0, 0}})
        EXPECT_EQ(toolBox->getSubtoolIndexForPoint(KTMakePoint(c.x, c.y)), c.tool) << c.x << ", " << c.y;
    // The arguments are the tool and then the subtool. Subtool 2 starts two cells down, at 2 * 20
    // = 40, and the three cells together are 60 high.
    const _KTRect subtool = toolBox->getSubtoolRect(1, 2);
    EXPECT_EQ(subtool.y, 40);
    EXPECT_EQ(toolBox->getSubtoolBarSize(1).height, 60);
}

// Each case compares the source text of the assertion that was raised, so rewording a condition in
// the tool box or tool code also requires a change here. The indices are the first ones out of
// range: 6 for six tools, 3 for three subtools, and -2 for a subtool, because -1 means that none
// is chosen.
TEST_F(ToolBoxTest, BrokenPreconditionsRaiseTheirAssertions)
{
    struct Case {
        std::function<void()> call;
        const char* expression;
    };
    KTToolBox* box = toolBox.get();
    const std::vector<Case> cases = {
        {[box] { box->toolAtIndex(-1); }, "i >= 0"},
        {[box] { box->toolAtIndex(6); }, "i < _tools->getCount()"},
        {[box] { box->selectToolWithIndex(6); }, "index < _tools->getCount()"},
        {[box] { box->selectSubtoolWithIndex(-2); }, "index >= -1"},
        {[box] { box->addToolWithImageToolTipUserInfo(nullptr, nullptr, nullptr); }, "image != 0"},
        {[box] { box->toolAtIndex(1)->subtoolAtIndex(3); }, "index < _subtools->getCount()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assertedExpression(KTCatchException(c.call)), c.expression);
    // A subtool index beyond the column is stored; only reading it fails.
    toolBox->selectToolWithIndex(0);
    // Tool 0 has no subtools, so any index from 0 up is beyond its column. The setter checks only
    // the lower bound, and the upper bound is checked when the subtool is looked up.
    toolBox->selectSubtoolWithIndex(4);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { toolBox->selectedSubtool(); })), "index < _subtools->getCount()");
}

TEST_F(ToolBoxTest, SendingPostsTheChoiceAndSendsOnlyEnabledChoicesWithAnAction)
{
    KTRef<ToolBoxNotificationRecorder> observer = KTRef<ToolBoxNotificationRecorder>::adopt(KTNewObject<ToolBoxNotificationRecorder>());
    // The null last argument leaves the sender open, so the observer hears this notification from
    // any tool box.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTToolBoxDidChooseToolNotification"), nullptr);
    toolBox->selectToolWithIndex(1);
    toolBox->selectSubtoolWithIndex(2);
    toolBox->sendAction();
    // With the subtool cleared, the choice is tool 1 itself, so the tool's own disabled flag
    // decides that nothing is sent.
    toolBox->selectSubtoolWithIndex(-1);
    toolBox->toolAtIndex(1)->setEnabled(false);
    toolBox->sendAction();
    toolBox->selectToolWithIndex(4);
    // The key is present but holds a string instead of an action. That must count as having no
    // action and must not fail.
    toolBox->toolAtIndex(4)->setUserInfo(KTDictionary::createWithObjectsAndKeys(KTSTR("not an action"), KTSTR("action"), nullptr));
    toolBox->sendAction();
    EXPECT_EQ(namesOf(recorder.get()), std::vector<std::string>{"sub2"}) << "the disabled tool and the one without an action send nothing";
    fireQueued();
    EXPECT_EQ(observer->names.size(), 1u) << "queued sends of one tool box coalesce";
    EXPECT_EQ(observer->senders.at(0), toolBox.get());
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(ToolBoxTest, ChoosingByActionNamePrefersTheToolsOwnActionAndEarlierTools)
{
    // tool 0: own "a", subtools "b", "own"; tool 1: own "b", subtools "c", "own"... built here.
    KTRef<KTToolBox> box = KTRef<KTToolBox>::adopt(KTNewObject<KTToolBox>());
    // The layout searched below: tool 0 has "a" with subtools "b" and "c", tool 1 has "b" with
    // subtool "d", and tool 2 has "d" with subtool "d".
    KTToolBoxTool* first = box->addToolWithImageToolTipUserInfo(solidImage(1, 0, 0), nullptr, actionInfo("a"));
    first->addSubtoolWithImageToolTipUserInfo(nullptr, nullptr, actionInfo("b"));
    first->addSubtoolWithImageToolTipUserInfo(nullptr, nullptr, actionInfo("c"));
    KTToolBoxTool* second = box->addToolWithImageToolTipUserInfo(solidImage(1, 0, 0), nullptr, actionInfo("b"));
    second->addSubtoolWithImageToolTipUserInfo(nullptr, nullptr, actionInfo("d"));
    KTToolBoxTool* third = box->addToolWithImageToolTipUserInfo(solidImage(1, 0, 0), nullptr, actionInfo("d"));
    third->addSubtoolWithImageToolTipUserInfo(nullptr, nullptr, actionInfo("d"));
    struct Case {
        const char* name;
        int tool, subtool;
    };
    // Tools are searched in order, each with its subtools before the next tool. So "b" stops at
    // tool 0's first subtool although tool 1 owns a "b", and "d" stops at tool 1's subtool before
    // tool 2. The second "a" comes after a subtool was chosen and shows that the subtool goes back
    // to -1.
    for (const Case& c : {Case{"a", 0, -1}, Case{"b", 0, 0}, Case{"c", 0, 1}, Case{"d", 1, 0}, Case{"a", 0, -1}}) {
        box->selectToolWithActionName(KTString::createWithCString(c.name));
        EXPECT_EQ(box->indexOfSelectedTool(), c.tool) << c.name;
        EXPECT_EQ(box->indexOfSelectedSubtool(), c.subtool) << c.name;
    }
    box->selectToolWithIndex(2);
    box->selectSubtoolWithIndex(-1);
    // Empties the queue before the observer registers, so notifications left over from the choices
    // above cannot be mistaken for one caused by the failed search.
    fireQueued();
    KTRef<ToolBoxNotificationRecorder> observer = KTRef<ToolBoxNotificationRecorder>::adopt(KTNewObject<ToolBoxNotificationRecorder>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTToolBoxDidChooseToolNotification"), nullptr);
    box->selectToolWithActionName(KTSTR("nobody"));
    fireQueued();
    EXPECT_EQ(box->indexOfSelectedTool(), 2);
    EXPECT_TRUE(observer->names.empty()) << "no match posts nothing";
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(ToolBoxTest, StateChangesBeforeIdleDeliverOneNotificationFromTheToolChangedLast)
{
    KTRef<ToolBoxNotificationRecorder> observer = KTRef<ToolBoxNotificationRecorder>::adopt(KTNewObject<ToolBoxNotificationRecorder>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTToolBoxToolChangedStateNotification"), nullptr);
    toolBox->toolAtIndex(0)->setEnabled(true);
    fireQueued();
    EXPECT_TRUE(observer->names.empty()) << "an unchanged flag posts nothing";
    // Two different tools change before the queue runs. The notifications merge by name and the
    // later sender survives, so an observer cannot rely on the sender to learn of every tool that
    // changed.
    toolBox->toolAtIndex(0)->setEnabled(false);
    toolBox->toolAtIndex(3)->setEnabled(false);
    fireQueued();
    ASSERT_EQ(observer->senders.size(), 1u);
    EXPECT_EQ(observer->senders[0], toolBox->toolAtIndex(3));
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(ToolBoxTest, TheToolTipBoxIsYellowOutlinedInBlackNearTheCell)
{
    KTImage* canvas = KTImage::createOffscreenBitmapWithSize(KTMakeSize(200, 100));
    // The width is measured because it depends on the font; the right edge checked below is
    // derived from it.
    const float textWidth = KTFont::getSmallSystemFont()->getSizeOfString(KTSTR("Tip")).width;
    canvas->lockFocus();
    // A null tip has to be accepted. The pixels read below belong to the box of the second call,
    // whose point (45, 25) lies in column 2 and row 1 of the 20 unit cells.
    toolBox->drawToolTip(KTMakePoint(45, 5), nullptr);
    toolBox->drawToolTip(KTMakePoint(45, 25), KTSTR("Tip"));
    canvas->unlockFocus();
    // Returns the four bytes as integers so that they compare with plain number lists. An alpha of
    // 0 marks a pixel that nothing has drawn on.
    auto rgb = [&](int x, int y) {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        canvas->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
        return std::vector<int>{r, g, b, a};
    };
    // Cell (2, 1): the box's corner is (30 + 40, 30 + 20).
    EXPECT_EQ(rgb(70, 50), (std::vector<int>{0, 0, 0, 255})) << "outline";
    EXPECT_EQ(rgb(71, 51), (std::vector<int>{255, 255, 153, 255})) << "fill";
    // The box is the text width plus 8 wide, so its last column is one less than that from the
    // left edge. Row 65 is its sixteenth row, counted from 50.
    EXPECT_EQ(rgb(int(70 + textWidth + 8 - 1), 65), (std::vector<int>{0, 0, 0, 255})) << "right and bottom outline";
    EXPECT_EQ(rgb(int(70 + textWidth + 8), 60)[3], 0) << "nothing beyond the box";
    EXPECT_EQ(rgb(69, 50)[3], 0);
}

//==============================================================================
// The pop-up

TEST_F(ToolBoxTest, APopUpOpensCentredOnTheSelectedToolAndReleasingSendsThatTool)
{
    // The middle of tool 2 is 50 units into the row, so a press at x 300 puts the row at 250, and
    // half a cell above y 200 gives 190. No move is queued, so the choice stays on tool 2.
    toolBox->selectToolWithIndex(2);
    toolBox->popUpWithMouseDownEvent(nullptr, pressAt(300, 200));
    const Platform::ScreenRect row = popUpWindowOfSize(120, 20);
    EXPECT_EQ(row.x, 250);
    EXPECT_EQ(row.y, 190);
    // The order matters: the close action goes out before the chosen tool's action, so a responder
    // handles the choice with the pop-up already closed.
    EXPECT_EQ(namesOf(recorder.get()), (std::vector<std::string>{"KTToolBoxWillOpen", "KTToolBoxDidClose", "tool2"}));
    EXPECT_FALSE(toolBox->isPoppedUp());
}

TEST_F(ToolBoxTest, SlidingOntoADisabledToolKeepsThePreviousOne)
{
    toolBox->selectToolWithIndex(2);
    toolBox->toolAtIndex(3)->setEnabled(false);
    // Turns off the open and close actions so that the list of names holds only the choice.
    toolBox->setSendsNotificationActionsOnOpenAndClose(false);
    // Cells of the row from x 250: tool 4 at 330, the disabled tool 3 at 310.
    drag(335, 200);
    drag(315, 200);
    release(315, 200);
    // Runs the whole tracking loop on the events queued above. x 335 is 85 into the row, which is
    // tool 4; x 315 is 65 in, which is the disabled tool 3, so the choice remains on 4.
    toolBox->popUpWithMouseDownEvent(nullptr, pressAt(300, 200));
    EXPECT_EQ(namesOf(recorder.get()), std::vector<std::string>{"tool4"});
    EXPECT_EQ(toolBox->indexOfSelectedTool(), 4);
    // An empty queue shows that tracking consumed both moves and the release and left nothing for
    // a later event loop.
    EXPECT_EQ(headless()->getPostedInputEventCount(), 0);
}

TEST_F(ToolBoxTest, SlidingBetweenRowAndColumnEndsOnceWithTheSubtoolReleasedOn)
{
    toolBox->selectToolWithIndex(2);
    // Tool 1's cell is at x 270 to 290; its column opens below the row at y 210.
    const std::vector<std::pair<double, double>> moves = {{280, 200}, {280, 255}, {280, 200}, {280, 215}, {280, 200}, {280, 235}};
    // The moves alternate between the row at y 200 and the column below it. In the column, y 255
    // is 45 down and hits subtool 2, y 215 hits subtool 0, and y 235 is 25 down and hits subtool
    // 1, where the button is released.
    for (const auto& [x, y] : moves)
        drag(x, y);
    release(280, 235);
    toolBox->popUpWithMouseDownEvent(nullptr, pressAt(300, 200));
    EXPECT_EQ(namesOf(recorder.get()), (std::vector<std::string>{"KTToolBoxWillOpen", "KTToolBoxDidClose", "sub1"}));
    EXPECT_EQ(toolBox->indexOfSelectedTool(), 1);
    EXPECT_EQ(toolBox->indexOfSelectedSubtool(), 1);
    EXPECT_EQ(headless()->getPostedInputEventCount(), 0) << "one release ends every nested loop";
    // The column hangs from its tool's cell: x is 250 + 20 for tool 1, and y is the row's top of
    // 190 plus its height of 20.
    const Platform::ScreenRect column = popUpWindowOfSize(20, 60);
    EXPECT_EQ(column.x, 270);
    EXPECT_EQ(column.y, 210);
}

TEST_F(ToolBoxTest, LeavingTheColumnForNowhereFallsBackToTheTool)
{
    toolBox->selectToolWithIndex(1);
    toolBox->setSendsNotificationActionsOnOpenAndClose(false);
    // Row from x 270 (tool 1 centred on 280): into subtool 2, then away from both windows.
    drag(280, 255);
    // This point is in neither window. The subtool chosen at y 255 is dropped while tool 1 stays
    // chosen, so the release sends "tool1" and not "sub2".
    drag(500, 500);
    release(500, 500);
    toolBox->popUpWithMouseDownEvent(nullptr, pressAt(280, 200));
    EXPECT_EQ(namesOf(recorder.get()), std::vector<std::string>{"tool1"});
}

//==============================================================================
// The tool box view

class ToolBoxViewTest : public ToolBoxTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the view needs both the tool box and the
        // window it creates.
        ToolBoxTest::SetUp();
        view = KTRef<KTToolBoxView>::adopt(KTNewObject<KTToolBoxView>());
        view->setFrame(KTMakeRect(12, 38, 120, 20));
        view->setToolBox(toolBox.get());
        window->addView(view.get());
    }
    // A press on the view at a point of its own.
    void pressView(float x, float y)
    {
        const _KTPoint screen = view->transformPointToScreen(KTMakePoint(x, y));
        // The press is delivered at once, unlike the queued moves and releases, and returns only
        // when the view has finished tracking. A test that wants a release must therefore call
        // releaseView before pressView.
        headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseDown, window.get(), screen.x, screen.y));
    }
    void releaseView(float x, float y)
    {
        const _KTPoint screen = view->transformPointToScreen(KTMakePoint(x, y));
        release(screen.x, screen.y);
    }

    KTRef<KTToolBoxView> view;
};

TEST_F(ToolBoxViewTest, SizingToFitGivesOneSquareCellPerTool)
{
    view->sizeToFit();
    EXPECT_TRUE(sameRect(view->getFrame(), KTMakeRect(12, 38, 120, 20)));
    KTRef<KTToolBoxView> bare = KTRef<KTToolBoxView>::adopt(KTNewObject<KTToolBoxView>());
    bare->setFrame(KTMakeRect(12, 38, 120, 20));
    // Without a tool box the view still takes the size of one cell, 20 by 20, and keeps its
    // origin. Drawing is stricter and asserts that a tool box is set.
    bare->sizeToFit();
    EXPECT_TRUE(sameRect(bare->getFrame(), KTMakeRect(12, 38, 20, 20)));
    EXPECT_EQ(assertedExpression(KTCatchException([&] { bare->drawRect(bare->getBounds()); })), "_toolBox");
}

TEST_F(ToolBoxViewTest, AQuickClickSendsTheToolOnceAndOpensNothing)
{
    // The release is already waiting when the press arrives, so the view sees a short click and
    // sends the tool without opening the pop-up. x 85 lies in cell 4, which covers 80 to 100.
    releaseView(85, 10);
    pressView(85, 10);
    EXPECT_EQ(namesOf(recorder.get()), std::vector<std::string>{"tool4"});
    EXPECT_EQ(toolBox->indexOfSelectedTool(), 4);
    EXPECT_EQ(popUpWindowOfSize(120, 20).width, 0) << "no pop-up window was made";
}

TEST_F(ToolBoxViewTest, HoldingTheButtonOpensThePopUpOverTheView)
{
    // No release is queued, so the press counts as held and the pop-up opens.
    pressView(85, 10);
    // The press sends at once; the pop-up, released where it opened, sends again.
    EXPECT_EQ(namesOf(recorder.get()), (std::vector<std::string>{"tool4", "KTToolBoxWillOpen", "KTToolBoxDidClose", "tool4"}));
    const Platform::ScreenRect row = popUpWindowOfSize(120, 20);
    const _KTPoint origin = view->transformPointToScreen(KTMakePoint(0, 0));
    // The row lines up with the view and is not centred on the press. Centring tool 4, whose
    // middle is at 90, on a press at 85 would have shifted the row 5 units to the left.
    EXPECT_EQ(row.x, origin.x);
    EXPECT_EQ(row.y, origin.y);
}

TEST_F(ToolBoxViewTest, APressBeyondTheLastToolDoesNothing)
{
    // The view is made wider than its six tools, so x 150 is inside the view but past the tool
    // bar's 120 units. Such a press must neither send an action nor move the choice from tool 0.
    view->setFrame(KTMakeRect(12, 38, 180, 20));
    releaseView(150, 10);
    pressView(150, 10);
    EXPECT_TRUE(recorder->received.empty());
    EXPECT_EQ(toolBox->indexOfSelectedTool(), 0);
}

TEST_F(ToolBoxViewTest, ToolChangesRedrawTheViewOnceTheLoopIsIdle)
{
    // Clears the redraw request left from setting up the window, so that a later one can only come
    // from the changes made here.
    window->getRootView()->displayIfNeeded();
    ASSERT_FALSE(window->getRootView()->needsDisplay());
    toolBox->toolAtIndex(2)->setEnabled(false);
    EXPECT_FALSE(window->getRootView()->needsDisplay()) << "the notification waits for the idle loop";
    fireQueued();
    EXPECT_TRUE(window->getRootView()->needsDisplay());
    // Cleared again so that the next check depends on the choice notification alone and not on the
    // earlier state change.
    window->getRootView()->displayIfNeeded();
    toolBox->selectToolWithActionName(KTSTR("tool5"));
    fireQueued();
    EXPECT_TRUE(window->getRootView()->needsDisplay());
    // x 45 falls in tool 2, which still gives its tool tip although it was disabled above. x 125
    // is beyond the last cell and gives null.
    EXPECT_EQ(testUtf8(view->getToolTipForPoint(KTMakePoint(45, 5))), "tool2");
    EXPECT_EQ(view->getToolTipForPoint(KTMakePoint(125, 5)), nullptr);
    EXPECT_EQ(view->getAutoContextMenuTimeInterval(), 0.2);
}

} // namespace
