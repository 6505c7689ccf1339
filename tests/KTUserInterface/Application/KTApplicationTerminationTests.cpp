// Termination and the questions documents put to the user.
#include "KTApplicationTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Support/KTUnshardedScope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The fixture queues alert answers in advance and then reads two records, the alerts shown and the
// journal. An answer is the button's index: 0 is the default button, 1 is Cancel and 2 is the
// third one. Answers are used up in the order they were queued.
class TerminationTest : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so the scope's folder exists by now. Setting the
    // path keeps whatever termination stores inside that folder, which goes with the test.
    void SetUp() override { KTPreferences::setDefaultFilePath(pathOf(application.folder() + "/Test Preferences")); }
    // Keeps the journal entries that begin with "save " or "front ", in their recorded order. The
    // launch calls that TestApplication records, such as "awake", drop out, so an expected list
    // names document actions alone.
    std::vector<std::string> saves() const
    {
        std::vector<std::string> found;
        for (const std::string& entry : testJournal())
            if (entry.rfind("save ", 0) == 0 || entry.rfind("front ", 0) == 0)
                found.push_back(entry);
        return found;
    }
    // Declared before the scope, so it is built first and destroyed last, and the capture spans
    // the scope's setup and teardown.
    LogCapture log;
    ApplicationScope application;
};

// Show starts a walk through the changed documents: One comes to the front, is asked about and
// saved, then Two comes to the front and its Cancel ends both the walk and the termination. What
// was saved before the Cancel stays saved.
TEST_F(TerminationTest, CancelAtTheSecondOfThreeChangedDocumentsKeepsTheFirstSaved)
{
    application.addDocument("One.hva", true);
    application.addDocument("Two.hva", true);
    application.addDocument("Three.hva", true);
    application.platform()->queueAlertAnswer(0); // Show
    application.platform()->queueAlertAnswer(0); // Save One
    application.platform()->queueAlertAnswer(1); // Cancel at Two
    application->terminate();
    EXPECT_FALSE(application->isTerminating());
    // Three has no "front" entry because the walk never reaches it. Two has a "front" but no
    // "save", since a document is ordered front before its question is answered.
    EXPECT_EQ(saves(), (std::vector<std::string>{"front One.hva", "save One.hva", "front Two.hva"}));
    const auto& shown = application.platform()->getShownAlerts();
    // An assertion rather than an expectation, because the lines below index up to shown[2].
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Quit");
    EXPECT_EQ(shown[0].text, "At least one document has unsaved changes.");
    EXPECT_EQ(shown[0].defaultButton, "Show");
    EXPECT_EQ(shown[0].cancelButton, "Cancel");
    EXPECT_EQ(shown[0].otherButton, "Discard");
    EXPECT_EQ(shown[1].title, "Close");
    EXPECT_EQ(shown[1].text, "One.hva has changes.");
    EXPECT_EQ(shown[1].defaultButton, "Save");
    EXPECT_EQ(shown[2].text, "Two.hva has changes.");
}

// Answer 1 cancels the first question, so no document is ordered front or saved, although One has
// changes.
TEST_F(TerminationTest, CancelAtTheTerminateQuestionAsksNothingMore)
{
    application.addDocument("One.hva", true);
    application.platform()->queueAlertAnswer(1);
    application->terminate();
    EXPECT_FALSE(application->isTerminating());
    EXPECT_EQ(application.platform()->getShownAlerts().size(), 1u);
    EXPECT_TRUE(saves().empty());
}

TEST_F(TerminationTest, ASaveThatLeavesChangesStopsTermination)
{
    TestDocument* document = application.addDocument("Song.hva", true);
    // writeToFile now returns false and leaves changed set, so the document still has changes
    // after the save. That is what stops the termination.
    document->writeSucceeds = false;
    application.platform()->queueAlertAnswer(0); // Show
    application.platform()->queueAlertAnswer(0); // Save
    application->terminate();
    EXPECT_FALSE(application->isTerminating());
    EXPECT_TRUE(document->changed);
    // The failed write was reported.
    const auto& shown = application.platform()->getShownAlerts();
    // The three alerts are the quit question, the close question and the failure report. Two
    // answers were queued; the third alert finds the queue empty and gets 0.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].title, "Save");
    EXPECT_EQ(shown[2].text, "Saving Song.hva failed.");
}

// Without changed documents the panel returns 2, the same value as pressing Discard, so the caller
// can go on without a special case.
TEST_F(TerminationTest, TerminateQuestionIsSkippedWithoutChanges)
{
    application.addDocument("One.hva", false);
    EXPECT_EQ(application->runShouldTerminateApplicationPanel(), 2);
    EXPECT_TRUE(application.platform()->getShownAlerts().empty());
}

TEST_F(TerminationTest, CloseQuestionNamesTheFileOrSaysItWasNeverSaved)
{
    TestDocument* named = application.addDocument("Song.hva", true);
    // This document never gets a file path, as loadContentsOfFile isn't called on it. The question
    // then calls it "Document" instead of a file name.
    auto* unsaved = static_cast<TestDocument*>(KTNewObject<TestDocument>()->autorelease());
    unsaved->changed = true;
    auto* unchanged = static_cast<TestDocument*>(KTNewObject<TestDocument>()->autorelease());
    // One answer serves three calls. The named document takes the 2, the unsaved one finds the
    // queue empty and gets 0, and the unchanged one returns 2 without an alert. Hence two alerts
    // in all.
    application.platform()->queueAlertAnswer(2);
    EXPECT_EQ(application->runShouldCloseDocumentPanel(named), 2);
    EXPECT_EQ(application->runShouldCloseDocumentPanel(unsaved), 0);
    EXPECT_EQ(application->runShouldCloseDocumentPanel(unchanged), 2);
    const auto& shown = application.platform()->getShownAlerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Song.hva has changes.");
    EXPECT_EQ(shown[1].text, "Document has changes.");
    EXPECT_EQ(shown[1].otherButton, "Discard");
}

// Reverting needs changes to lose and a file to go back to. An unchanged document returns 2 and a
// changed one without a file returns 1, both without an alert; the remaining case asks and hands
// back the pressed button.
TEST_F(TerminationTest, RevertQuestionOnlyForChangedSavedDocuments)
{
    TestDocument* named = application.addDocument("Song.hva", true);
    auto* unsaved = static_cast<TestDocument*>(KTNewObject<TestDocument>()->autorelease());
    unsaved->changed = true;
    TestDocument* unchanged = application.addDocument("Old.hva", false);
    EXPECT_EQ(application->runShouldRevertDocumentPanel(unchanged), 2);
    EXPECT_EQ(application->runShouldRevertDocumentPanel(unsaved), 1);
    EXPECT_TRUE(application.platform()->getShownAlerts().empty());
    application.platform()->queueAlertAnswer(1);
    EXPECT_EQ(application->runShouldRevertDocumentPanel(named), 1);
    const auto& shown = application.platform()->getShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Revert");
    EXPECT_EQ(shown[0].text, "Do you want to revert to the most recently saved version of Song.hva? Your changes will be lost.");
    EXPECT_EQ(shown[0].defaultButton, "Revert");
    // An empty title stands for an absent button: this question has two choices.
    EXPECT_EQ(shown[0].otherButton, "");
}

// The steps after the questions end the process: they run in a child.
class TerminationOrderWindow : public KTWindow {
public:
    std::string name;
    // Written to stderr because that is the stream a googletest death test matches against its
    // pattern.
    void applicationWillTerminate() override { std::fprintf(stderr, "[window %s]", name.c_str()); }
};

class TerminationObserver : public KTObject {
public:
    void handleNotification(KTNotification*) override { std::fprintf(stderr, "[will terminate]"); }
};

// Sets up one marker for each stage of termination and then terminates. The markers print in the
// order the stages run, so the child's stderr is a trace the parent can match. The function
// doesn't return to its caller.
void runTerminationInChild(bool withChangedDocument)
{
    ApplicationScope application;
    KTPreferences::setDefaultFilePath(pathOf(application.folder() + "/Test Preferences"));
    // Nothing here writes the preferences file. If the clean-up handler below finds it,
    // termination must have stored the preferences before running the handlers.
    KTPreferences::getDefaultPreferences()->setObjectForKey(str("stored"), KTSTR("KTTerminationTest"));
    auto* observer = KTNewObject<TerminationObserver>();
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer, KTSTR("KTApplicationWillTerminateNotification"), nullptr);
    // "back" is shown first and so ends up behind "front". The expected trace tells "back" first.
    for (const char* name : {"back", "front"}) {
        auto* window = new TerminationOrderWindow;
        window->_initNewObject();
        window->name = name;
        window->initWithStyleMask(KTClosableWindowMask);
        window->orderFront();
    }
    if (withChangedDocument) {
        application.addDocument("Song.hva", true);
        // Discard answers the quit question itself, so there is no close question or save and the
        // trace is the same as without a changed document.
        application.platform()->queueAlertAnswer(2); // Discard
    }
    // The scope registered its removeFolder handler earlier, in its constructor. The marker can
    // say "stored" only if this later handler runs before that one deletes the folder. It gets its
    // own copy of the folder's name on the heap.
    KTTask::getCurrentTask()->registerCleanUpHandler(
        [](void* folder) {
            std::FILE* file = std::fopen((static_cast<std::string*>(folder)->append("/Test Preferences")).c_str(), "rb");
            std::fprintf(stderr, "[clean-up preferences %s]", file ? "stored" : "missing");
            if (file)
                std::fclose(file);
        },
        new std::string(application.folder()));
    // Prints the last marker. The expected pattern ends right after it, so the clean-up handlers
    // have to run before the exit handlers.
    KTRegisterExitHandler([] { std::fprintf(stderr, "[exit]"); });
    application->terminate();
    // Reached only if terminate comes back. The extra marker breaks the pattern and the code 3
    // differs from the expected 0, so a return can't pass unnoticed.
    std::fprintf(stderr, "[returned]");
    std::exit(3);
}

TEST(TerminationDeathTest, EndsInOrderAfterTheQuestions)
{
    KTUnshardedScope unsharded;
    // The brackets are escaped because they are special in a regular expression. The pattern isn't
    // anchored at its start, so earlier output is allowed, but the closing $ permits nothing after
    // the exit marker.
    const char* order = "\\[will terminate\\]\\[window back\\]\\[window front\\]\\[clean-up preferences stored\\]\\[exit\\]$";
    EXPECT_EXIT(runTerminationInChild(false), ::testing::ExitedWithCode(0), order);
    EXPECT_EXIT(runTerminationInChild(true), ::testing::ExitedWithCode(0), order);
}

// A fatal error or a run-loop exception ends the process after its alert; the
// child reports the alert it was shown as it exits.
Platform::HeadlessEventLoop* gFailingPlatform = nullptr;

// An exit handler takes no arguments, so the platform reaches it through the global. Printing this
// late shows that the alert came before the exit.
void reportAlertAtExit()
{
    for (const auto& alert : gFailingPlatform->getShownAlerts())
        std::fprintf(stderr, "[alert %s: %s]", alert.title.c_str(), alert.text.c_str());
    std::fprintf(stderr, "[exit]");
}

// Runs one failing call in the child. The parameter is a plain function pointer, so the lambdas
// passed in can't capture anything and get the application as their argument.
void failInChild(void (*fail)(KTApplication*))
{
    ApplicationScope application;
    // The pointer stays valid in the exit handler: ending the process doesn't unwind this
    // function, so the scope that owns the loop isn't destroyed first.
    gFailingPlatform = application.platform();
    KTRegisterExitHandler(&reportAlertAtExit);
    fail(application.get());
    std::fprintf(stderr, "[returned]");
    // Code 0 is deliberately unlike the EXIT_FAILURE the parents expect, so a failing call that
    // returns is seen as an error.
    std::exit(0);
}

TEST(TerminationDeathTest, AFatalErrorEndsAsAFailureAfterItsAlert)
{
    KTUnshardedScope unsharded;
    EXPECT_EXIT(failInChild([](KTApplication*) { KTExitOnError("Cannot go on."); }), ::testing::ExitedWithCode(EXIT_FAILURE),
        "\\[alert Fatal Error: Cannot go on.\\]\\[exit\\]$");
    // Also when the application is asked directly.
    EXPECT_EXIT(failInChild([](KTApplication* application) { application->handleFatalError(KTSTR("Broken.")); }),
        ::testing::ExitedWithCode(EXIT_FAILURE), "\\[alert Fatal Error: Broken.\\]\\[exit\\]$");
}

// No answer is queued, so the alert gets 0, its default button, and that ends the process with a
// failure code. The alert's text is the exception's name and reason joined by a space.
TEST(TerminationDeathTest, QuittingAfterARunLoopExceptionEndsAsAFailure)
{
    KTUnshardedScope unsharded;
    EXPECT_EXIT(failInChild([](KTApplication* application) {
        application->handleRunLoopException(KTException::createWithNameReasonUserInfo(KTSTR("KTRangeException"), KTSTR("why"), nullptr));
    }),
        ::testing::ExitedWithCode(EXIT_FAILURE), "\\[alert Runloop Error: KTRangeException why\\]\\[exit\\]$");
}

} // namespace

// The names hold bytes outside ASCII, and the alert text has to give them back byte for byte,
// followed by ".hva has changes.".
TEST_F(TerminationTest, TheCloseQuestionNamesTheDocumentInAnyScript)
{
    for (const std::string name : {"\xE9\x8C\xB2\xE9\x9F\xB3 1", "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F",
             "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1", "Caf\xC3\xA9", "Song \xF0\x9F\x8E\xB5",
             "\xE9\x8C\xB2\xD0\x9C\xCE\xB1\xF0\x9F\x8E\xB5"}) {
        // The alerts add up over the loop. Clearing them makes shown[0] this round's alert and not
        // that of the first name.
        application.platform()->clearShownAlerts();
        TestDocument* document = application.addDocument(name + ".hva", true);
        application.platform()->queueAlertAnswer(1); // Cancel
        EXPECT_EQ(application->runShouldCloseDocumentPanel(document), 1) << name;
        const auto& shown = application.platform()->getShownAlerts();
        ASSERT_GE(shown.size(), 1u) << name;
        EXPECT_EQ(shown[0].text, name + ".hva has changes.");
        // Takes the document out again so that each round begins with an empty document list.
        application->getDocuments()->removeObject(document);
    }
}
