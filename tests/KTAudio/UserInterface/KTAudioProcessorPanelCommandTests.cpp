// Commands that reach a processor's editor through its panel's window: the
// items of a pull-down button in the editor's view carry no responder and are
// run with no control, so they go to the key window's first responder and
// climb from there. The editor must be on that way whatever holds the focus:
// nothing, a view of the editor, or nothing again after that view let go.
// Keys that no view takes go the same way.
#include "KTAudioUITestSupport.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An editor with a "Commands" pull-down (items "First", "Second" and
// "Other", whose action no one answers) and a view that can take the focus.
// It answers the actions whose names begin with "editor" and journals them.
class TestCommandEditor : public TestJournalingEditor {
    // The name given to this macro pair is the one SetUp puts into controllerClassname, so the
    // panel can make this editor from a string.
    KT_DECLARE_CLASS(TestCommandEditor)
public:
    void makeView() override
    {
        // The base goes first, since it makes the view that getView returns and that the two
        // subviews below are added to.
        TestJournalingEditor::makeView();
        // adopt takes over the reference KTNewObject hands out, so the menu is let go when this
        // local ends and lives on through the button.
        KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        menu->addMenuItem(KTSTR("First"), KTSTR("editorFirst"));
        menu->addMenuItem(KTSTR("Second"), KTSTR("editorSecond"));
        menu->addMenuItem(KTSTR("Other"), KTSTR("panelCommandNoOneAnswers"));
        // With automatic enabling off, "Other" can be chosen although no one validates its action.
        // The first test turns it on to see the opposite.
        menu->setAutoenablesItems(false);
        KTRef<KTPullDownButton> button = KTRef<KTPullDownButton>::adopt(KTNewObject<KTPullDownButton>());
        button->setTitle(KTSTR("Commands"));
        button->setFrame(KTMakeRect(10, 10, 90, 20));
        button->setMenu(menu.get());
        getView()->addSubview(button.get());
        // A plain pointer without a reference of its own: it is good for as long as the editor's
        // view keeps the button.
        pullDown = button.get();
        KTRef<KTView> focusable = KTRef<KTView>::adopt(KTNewObject<KTView>());
        focusable->setFrame(KTMakeRect(10, 40, 90, 40));
        getView()->addSubview(focusable.get());
        field = focusable.get();
    }
    // What is not the editor's own goes to the base, so "panelCommandNoOneAnswers" can climb on
    // past the editor to the top.
    void handleAction(KTAction* action) override
    {
        if (isEditorCommand(action->getName()))
            journal.push_back(action->getName()->getCString());
        else
            TestJournalingEditor::handleAction(action);
    }
    // Asks the same predicate as handleAction. The two must agree, or an item would be enabled for
    // an action the editor passes on, or the other way round.
    bool validateActionName(KTString* name) override
    {
        return isEditorCommand(name) || TestJournalingEditor::validateActionName(name);
    }
    // Journals a key and still hands the event to the base, so the recording does not change what
    // becomes of it. A null event or one without text is passed on unjournaled.
    bool handleEvent(KTEvent* event) override
    {
        if (event && event->getEventType() == KTKeyDownEvent && event->getEnteredString())
            journal.push_back(std::string("key ") + event->getEnteredString()->getCString());
        return TestJournalingEditor::handleEvent(event);
    }
    // rfind from position 0 can match at the start alone, which makes this a prefix test:
    // "editorFirst" gives 0, "panelCommandNoOneAnswers" gives npos. A null name is no command.
    static bool isEditorCommand(KTString* name) { return name && testUtf8(name).rfind("editor", 0) == 0; }

    KTPullDownButton* pullDown = nullptr;
    KTView* field = nullptr;
};
KT_IMPLEMENT_CLASS(TestCommandEditor, TestJournalingEditor)

class PanelCommandLog {
public:
    // The sink gets this object's address as its context, so the object must stay where it is
    // while it listens.
    PanelCommandLog() { KTSetLogSink(&PanelCommandLog::append, this); }
    // Sets no sink at all instead of an earlier one, so two of these logs cannot be nested.
    ~PanelCommandLog() { KTSetLogSink(nullptr, nullptr); }
    // A copy would not be the registered context, and its destructor would still switch the sink
    // off for the first one.
    PanelCommandLog(const PanelCommandLog&) = delete;
    PanelCommandLog& operator=(const PanelCommandLog&) = delete;
    std::vector<std::string> lines;

private:
    // Static because the sink is a plain function with a context pointer; the cast brings back the
    // log that registered itself.
    static void append(const char* line, void* context) { static_cast<PanelCommandLog*>(context)->lines.emplace_back(line); }
};

// Opens a panel with the command editor before each test, so each journal begins with the
// "updateControls" of that opening.
class KTAudioProcessorPanelCommandTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        // Called for its effect, the result is not used: the class must have its description
        // before the panel looks for an editor by name.
        TestCommandEditor::getClassDescriptionOfClass();
        processor = makeTestProcessor(1);
        processor->controllerClassname = "TestCommandEditor";
        KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
        panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
        ASSERT_NE(panel, nullptr);
        editor = KTCast<TestCommandEditor>(panel->getController());
        ASSERT_NE(editor, nullptr);
        // The commands start from the key window, so without this the checks below could fail for
        // a reason that has nothing to do with the editor.
        ASSERT_EQ(application->getKeyWindow(), panel->getWindow());
    }
    void TearDown() override
    {
        // Both pointers own nothing and are cleared before the processor is let go and the base
        // takes the application down.
        editor = nullptr;
        panel = nullptr;
        processor = KTRef<TestParameterProcessor>();
        AudioUserInterfaceTest::TearDown();
    }
    // Checks that the item could be chosen, not that anyone answered its action, so it also holds
    // for "Other".
    void choose(const char* title) { EXPECT_TRUE(choosePullDownItem(headless(), editor->pullDown, title)) << title; }
    bool loggedNotHandled(const PanelCommandLog& log) const
    {
        for (const std::string& line : log.lines)
            if (line.find("not handled") != std::string::npos)
                return true;
        return false;
    }

    KTRef<TestParameterProcessor> processor;
    KTAudioProcessorPanel* panel = nullptr;
    TestCommandEditor* editor = nullptr;
};

TEST_F(KTAudioProcessorPanelCommandTest, APullDownItemReachesTheEditorWhenNoViewHasTheFocus)
{
    KTRootView* root = panel->getWindow()->getRootView();
    EXPECT_EQ(root->getFirstResponder(), editor->getView());
    EXPECT_EQ(root->getDefaultFirstResponder(), editor->getView());
    PanelCommandLog log;
    choose("Second");
    // Choosing also selects: "Second" is the item at index 1.
    EXPECT_EQ(editor->pullDown->getMenu()->getSelectedItem(), editor->pullDown->getMenu()->getItemAtIndex(1));
    EXPECT_EQ(editor->journal, (std::vector<std::string>{"updateControls", "editorSecond"}));
    EXPECT_FALSE(loggedNotHandled(log));

    // The items ask the same way whether they can act.
    KTMenu* menu = editor->pullDown->getMenu();
    // Now validation decides. The first two names pass isEditorCommand and the third is refused
    // all the way up, so it alone is disabled.
    menu->setAutoenablesItems(true);
    menu->autoenableItems();
    EXPECT_TRUE(menu->getItemAtIndex(0)->isEnabled());
    EXPECT_TRUE(menu->getItemAtIndex(1)->isEnabled());
    EXPECT_FALSE(menu->getItemAtIndex(2)->isEnabled());
}

TEST_F(KTAudioProcessorPanelCommandTest, APullDownItemReachesTheEditorWhileAViewOfItHasTheFocusAndAfterItLetGo)
{
    KTRootView* root = panel->getWindow()->getRootView();
    // From here a command starts at the field and has to climb through the editor's view to reach
    // the editor.
    ASSERT_TRUE(editor->field->makeFirstResponder());
    choose("First");
    editor->field->releaseFirstResponderState();
    EXPECT_EQ(root->getFirstResponder(), editor->getView());
    choose("Second");
    // Another window becomes key and the panel's again.
    KTRef<KTWindow> other = makeWindow();
    // Takes the key state away, so the orderFront of the panel that follows has something to win
    // back.
    other->orderFront();
    panel->orderFront();
    ASSERT_EQ(application->getKeyWindow(), panel->getWindow());
    choose("First");
    // A single "updateControls" ahead of three commands shows that the changes of focus and window
    // did not load the editor anew.
    EXPECT_EQ(editor->journal, (std::vector<std::string>{"updateControls", "editorFirst", "editorSecond", "editorFirst"}));
    other->close();
}

TEST_F(KTAudioProcessorPanelCommandTest, AKeyNoViewTakesReachesTheEditor)
{
    KTRootView* root = panel->getWindow()->getRootView();
    // Given to the root view directly, with no view focused but the editor's own, which leaves the
    // key to the editor's handleEvent.
    root->dispatchEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("x"), 0, 'x'));
    EXPECT_EQ(editor->journal, (std::vector<std::string>{"updateControls", "key x"}));
}

TEST_F(KTAudioProcessorPanelCommandTest, AnActionNoOneAnswersStillEndsAtTheTopOnce)
{
    PanelCommandLog log;
    choose("Other");
    int reports = 0;
    // Compares whole lines and counts them, so a second report on the way up fails the test just
    // as a missing one does.
    for (const std::string& line : log.lines)
        reports += line == "Action panelCommandNoOneAnswers not handled" ? 1 : 0;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(editor->journal, std::vector<std::string>{"updateControls"});
}

TEST_F(KTAudioProcessorPanelCommandTest, ANewEditorTakesTheWindowsPlaceAndClosingLeavesNoGoneViewBehind)
{
    KTWindow* window = panel->getWindow();
    // Retained because the last two checks read the root view after the window has closed.
    KTRef<KTRootView> root = KTRef<KTRootView>::retain(window->getRootView());
    // Keeping the old view alive keeps its address taken, so the comparison with the new view
    // cannot be fooled by reused memory.
    KTRef<KTView> firstView = KTRef<KTView>::retain(editor->getView());
    KTRef<TestParameterProcessor> second = makeTestProcessor(2);
    second->controllerClassname = "TestCommandEditor";
    // Replaces the controller, which leaves the fixture's editor pointer stale until the next line
    // fetches the new one.
    panel->setAudioProcessor(second.get());
    editor = KTCast<TestCommandEditor>(panel->getController());
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor->getView(), firstView.get());
    EXPECT_EQ(root->getDefaultFirstResponder(), editor->getView());
    EXPECT_EQ(root->getFirstResponder(), editor->getView());
    choose("Second");
    // The journal belongs to the new editor and starts over: one "updateControls", then the
    // command, nothing from its predecessor.
    EXPECT_EQ(editor->journal, (std::vector<std::string>{"updateControls", "editorSecond"}));

    // With a view of the editor focused, closing gives the place back to the root view.
    ASSERT_TRUE(editor->field->makeFirstResponder());
    // The focused field goes away with the editor. The root view must then name itself, as a
    // pointer to the field or the editor's view would dangle.
    panel->closeWindow();
    EXPECT_EQ(root->getDefaultFirstResponder(), root.get());
    EXPECT_EQ(root->getFirstResponder(), root.get());
}

} // namespace
