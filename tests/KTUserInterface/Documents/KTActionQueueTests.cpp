// Scripts of actions: reading and its errors, defaults, running, pausing for
// the user, failures and the log.
#include "KTShellTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Gives one action as a property list dictionary. The extra entries are put in as they are, after
// the name, so they must be complete pairs of key and value. Nothing is escaped.
std::string action(const std::string& name, const std::string& entries = "")
{
    return "<dict><key>action</key><string>" + name + "</string>" + entries + "</dict>";
}

// Wraps finished actions into a whole script. The second argument lands beside the actions array
// in the same dictionary and must therefore bring its own key. An empty first argument gives a
// script with an empty array, not one without actions.
std::string script(const std::string& actions, const std::string& defaults = "")
{
    return "<dict><key>actions</key><array>" + actions + "</array>" + defaults + "</dict>";
}

// Reads in binary, so newlines are compared just as they were written. A file that is missing
// reads as an empty string.
std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The queue is declared after the shell and so is released before it, while the application and
// the scratch folder still exist.
class ActionQueueTest : public ::testing::Test {
protected:
    // Each call writes a new file, script1.xml, then script2.xml and so on, and replaces the queue
    // held by the fixture. The pointer returned is good only until the next call. The queue is
    // stored before it reads the file, so it has an owner even when reading raises.
    KTActionQueue* queueFor(const std::string& body)
    {
        const std::string path = shell.write("script" + std::to_string(++scripts) + ".xml", xmlPlistOf(body));
        queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
        queue->initWithContentsOfFile(posixPathOf(path));
        return queue.get();
    }
    // Gives the value as text, so that the integer 2 compares as "2". A missing key gives a marker
    // of its own, which keeps it apart from an empty value.
    std::string userInfoOf(KTAction* action, const char* key)
    {
        KTObject* value = action->getUserInfo()->getObjectForKey(KTString::createWithCString(key));
        return value ? utf8Of(value->getObjectDescription()) : "(none)";
    }

    LogCapture log;
    ShellScope shell;
    KTRef<KTActionQueue> queue;
    int scripts = 0;
};

TEST_F(ActionQueueTest, EachReadingFaultRaisesItsText)
{
    // The first two bodies fail alike although the second is whole XML: a script whose top level
    // is an array is refused with the same text as one that is cut off.
    const struct {
        std::string body;
        const char* reason;
    } cases[] = {
        {"<dict><key>actions</key>", "Parsing XML property list failed."},
        {"<array><string>a</string></array>", "Parsing XML property list failed."},
        {"<dict><key>defaults</key><array/></dict>", "No 'actions' found."},
        {"<dict><key>actions</key><string>a</string></dict>", "Value of 'actions' is not an array"},
        {script("<string>a</string>"), "An action has to be a 'dict'"},
        {script("<dict><key>path</key><string>/x</string></dict>"), "Action {path = \"/x\"; } has no entry 'action'"},
        {script(action("go"), "<key>defaults</key><array><string>d</string></array>"), "A default entry has to be a 'dict'"},
        {script(action("go"), "<key>defaults</key><dict/>"), "Value of 'defaults' is not an array"},
    };
    for (const auto& c : cases) {
        KTException* raised = KTCatchException([&] { queueFor(c.body); });
        ASSERT_NE(raised, nullptr) << c.reason;
        EXPECT_EQ(utf8Of(raised->getName()), "ScriptingException");
        // Only the case that prints the offending action starts with "Action " and is matched by
        // its tail, which leaves the printed form of the dictionary open. "An action has to be a
        // 'dict'" does not start that way and is compared in full.
        if (std::string(c.reason).rfind("Action ", 0) == 0)
            EXPECT_NE(utf8Of(raised->getReason()).find("has no entry 'action'"), std::string::npos) << utf8Of(raised->getReason());
        else
            EXPECT_EQ(utf8Of(raised->getReason()), c.reason);
    }
}

TEST_F(ActionQueueTest, DefaultsMergeInArrayOrderThenTheActionsOwnEntries)
{
    // The two entries for go merge in order: speed 1 and mode slow, then speed 2 and depth 3,
    // which leaves speed 2, mode slow and depth 3. The entry between them is for other and must
    // not leak its speed 9 into go.
    const std::string defaults = "<key>defaults</key><array>"
        + action("go", "<key>speed</key><integer>1</integer><key>mode</key><string>slow</string>")
        + action("other", "<key>speed</key><integer>9</integer>")
        + action("go", "<key>speed</key><integer>2</integer><key>depth</key><integer>3</integer>") + "</array>";
    KTActionQueue* q = queueFor(script(action("go") + action("go", "<key>mode</key><string>fast</string>") + action("other"), defaults));
    KTList* goes = q->getActionsWithName(KTSTR("go"));
    ASSERT_EQ(goes->getCount(), 2);
    // The first go has no entries of its own and shows the merged defaults. The second brings mode
    // fast, which wins over slow, while its speed still comes from the defaults. The action's name
    // is not passed on as user info.
    const struct {
        int index;
        const char* key;
        const char* value;
    } cases[] = {{0, "speed", "2"}, {0, "mode", "slow"}, {0, "depth", "3"}, {0, "action", "(none)"}, {1, "mode", "fast"}, {1, "speed", "2"}};
    for (const auto& c : cases)
        EXPECT_EQ(userInfoOf(static_cast<KTAction*>(goes->getObjectAtIndex(c.index)), c.key), c.value) << c.index << " " << c.key;
    KTAction* other = static_cast<KTAction*>(q->getActionsWithName(KTSTR("other"))->getObjectAtIndex(0));
    EXPECT_EQ(userInfoOf(other, "speed"), "9");
    EXPECT_EQ(userInfoOf(other, "mode"), "(none)");
    // Reading a script does not start it: until run is called the index is -1 and there is no
    // current action.
    EXPECT_EQ(q->getCurrentActionIndex(), -1);
    EXPECT_EQ(q->getCurrentAction(), nullptr);
}

TEST_F(ActionQueueTest, AnEmptyScriptFinishesAtOnce)
{
    KTActionQueue* q = queueFor(script(""));
    // Having nothing to do counts as success, and the queue does not stay behind as the current
    // one.
    EXPECT_TRUE(q->run());
    EXPECT_FALSE(q->isRunning());
    EXPECT_EQ(KTActionQueue::getCurrentActionQueue(), nullptr);
    EXPECT_TRUE(shell->scriptJournal.empty());
}

TEST_F(ActionQueueTest, ActionsReachTheFirstResponderInOrder)
{
    KTActionQueue* q = queueFor(script(action("scriptStep", "<key>n</key><integer>1</integer>") + action("scriptStep")));
    EXPECT_TRUE(q->run());
    ASSERT_EQ(shell->scriptJournal.size(), 2u);
    // The name scriptStep has no letter n, so a match can come only from the entry n that was
    // passed along.
    EXPECT_NE(shell->scriptJournal[0].find("n"), std::string::npos);
    // The index stays on the last action after the run, here 1 for the second of two. It is
    // isRunning that tells the end.
    EXPECT_EQ(q->getCurrentActionIndex(), 1);
    EXPECT_FALSE(q->isRunning());
}

TEST_F(ActionQueueTest, AnActionWaitingForTheUserPausesUntilStopModal)
{
    KTActionQueue* q = queueFor(script(action("scriptStep") + action("scriptPause") + action("scriptStep") + action("scriptStep")));
    q->run();
    // The step and the pausing action have reached the application, and the two steps behind them
    // are held back. The queue counts as running and paused at once, and stays the current one.
    EXPECT_EQ(shell->scriptJournal.size(), 2u);
    EXPECT_TRUE(q->isRunning());
    EXPECT_TRUE(q->isPaused());
    EXPECT_EQ(KTActionQueue::getCurrentActionQueue(), q);
    EXPECT_TRUE(q->actionAllowsUserInteraction(q->getCurrentAction()));
    // Stopped while it waits, the queue takes up the next action again later.
    q->stop();
    EXPECT_FALSE(q->isRunning());
    EXPECT_EQ(KTActionQueue::getCurrentActionQueue(), nullptr);
    // The two remaining steps now run, 2 + 2 = 4 entries in all, and the queue ends as after any
    // full run.
    q->stopModal();
    EXPECT_EQ(shell->scriptJournal.size(), 4u);
    EXPECT_FALSE(q->isRunning());
    EXPECT_EQ(KTActionQueue::getCurrentActionQueue(), nullptr);
}

TEST_F(ActionQueueTest, AFailingActionEndsTheRunWithAnAlert)
{
    // A plain file stands where the second case wants a folder, so creating a folder below it has
    // to fail.
    shell.write("file");
    const struct {
        std::string failing;
        const char* text;
    } cases[] = {
        {action("scriptFail"), "Running script failed: step broke"},
        {action("_ create directoy", "<key>path</key><string>" + shell.folder() + "/file/below</string>"),
            "Running script failed: Cannot create dirs."},
    };
    for (const auto& c : cases) {
        // Both cases share one application, so the journal and the alerts of the case before are
        // dropped first.
        shell->scriptJournal.clear();
        shell.platform()->clearShownAlerts();
        KTActionQueue* q = queueFor(script(action("scriptStep") + c.failing + action("scriptStep")));
        EXPECT_FALSE(q->run());
        EXPECT_FALSE(q->isRunning());
        // The step before the failing action ran and the one after it did not. Without a cancel
        // button the alert only informs and leaves no choice to go on.
        EXPECT_EQ(shell->scriptJournal.size(), 1u);
        const auto& shown = shell.platform()->getShownAlerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Scripting");
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].cancelButton, "");
    }
}

TEST_F(ActionQueueTest, LogLinesEndWithOneNewline)
{
    const std::string path = shell.folder() + "/run.log";
    queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
    // Without a path there is nowhere to write, so this line is lost and must not turn up in the
    // file later.
    queue->log("dropped without a path");
    queue->setLogFilePath(posixPathOf(path));
    // A missing newline is added and a present one is not doubled. An empty text writes nothing at
    // all, not even an empty line, and %@ puts in an object's text. Four calls with a path thus
    // give three lines.
    queue->log("plain %d", 1);
    queue->log("ends\n");
    queue->log("%s", "");
    queue->log("%@", KTSTR("object"));
    // Taking the path away closes the log, so the file is complete when it is read next.
    queue->setLogFilePath(nullptr);
    EXPECT_EQ(contentsOf(path), "plain 1\nends\nobject\n");
}

TEST_F(ActionQueueTest, ANewLogPathClosesTheOpenLog)
{
    const std::string first = shell.folder() + "/first.log";
    const std::string second = shell.folder() + "/second.log";
    queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
    KTFilePath* firstPath = posixPathOf(first);
    // The type is set on the path before the log opens. It is read back below through a new path
    // object, so it has to come from the file itself.
    firstPath->setHFSType(KTSTR("TEXT"));
    queue->setLogFilePath(firstPath);
    queue->log("one");
    queue->setLogFilePath(posixPathOf(second));
    EXPECT_EQ(contentsOf(first), "one\n");
    EXPECT_EQ(utf8Of(static_cast<KTHFSFilePath*>(posixPathOf(first))->getHFSType()), "TEXT");
    queue->log("two");
    // Stopping closes the log too, even for a queue that never ran.
    queue->stop();
    EXPECT_EQ(contentsOf(second), "two\n");
}

TEST_F(ActionQueueTest, AScriptLogsWhatItsActionsLog)
{
    // No log path is given here: logged.xml gets logged.log beside it, marked as text, and the
    // lines that the actions log end up there.
    const std::string path = shell.write("logged.xml", xmlPlistOf(script(action("scriptStep") + action("scriptStep"))));
    EXPECT_TRUE(shell->openScriptWithContentsOfFile(posixPathOf(path)));
    EXPECT_EQ(contentsOf(shell.folder() + "/logged.log"), "scriptStep done\nscriptStep done\n");
    EXPECT_EQ(utf8Of(static_cast<KTHFSFilePath*>(posixPathOf(shell.folder() + "/logged.log"))->getHFSType()), "TEXT");
}

} // namespace
