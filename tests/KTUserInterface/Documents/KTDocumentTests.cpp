// Documents: saving through the save panel, the will-save veto, failed
// writes, save as, revert, undo and its history, the change state, the
// actions' enabling and closing windows.
#include "KTShellTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Hears the document notifications; "veto" answers the will-save question with a denial.
class DocumentListener : public KTObject {
public:
    // Names in order of arrival, repeats included, so tests can count how often something was
    // announced.
    std::vector<std::string> names;
    bool vetoes = false;
    void handleNotification(KTNotification* notification) override
    {
        names.push_back(utf8Of(notification->getName()));
        // The name is recorded before the veto, so a denied save still counts as heard. The answer
        // travels back in the notification's own user info, which works only because the listener
        // runs before the document goes on saving.
        if (vetoes && notification->getName()->isEqualToCString("KTDocumentWillSaveNotification"))
            notification->getUserInfo()->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("KTDocumentSaveDeniedKey"));
    }
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The new object already carries one reference; adopt takes that over instead of adding a
        // second one that nobody would release.
        listener = KTRef<DocumentListener>::adopt(static_cast<DocumentListener*>((new DocumentListener)->_initNewObject()));
        // The null object means notifications from every sender are heard, so a test with two
        // documents gets the names of both in one list.
        for (const char* name : {"KTDocumentWillSaveNotification", "KTDocumentSaveStateChangedNotification", "KTDocumentWillRevertNotification",
                 "KTDocumentDidRevertNotification"})
            KTNotificationCenter::getDefaultCenter()->registerObserver(listener.get(), KTString::createWithCString(name), nullptr);
    }
    // Null name and object remove all of the listener's registrations at once. This happens while
    // the fixture still holds the listener, so the center, which outlives the test, keeps no entry
    // for it.
    void TearDown() override { KTNotificationCenter::getDefaultCenter()->unregisterObserver(listener.get(), nullptr, nullptr); }
    ShellTestDocument* untitled() { return shell.addDocumentWithWindow(""); }
    // Reads the title of the first window, so the document must have at least one window
    // controller.
    std::string titleOf(KTDocument* document)
    {
        auto* controller = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
        return utf8Of(controller->getWindow()->getTitle());
    }
    bool validates(KTDocument* document, const char* name) { return document->validateActionName(KTString::createWithCString(name)); }
    // Picks the names that start with the prefix: rfind with position 0 can match only at the
    // beginning. For example "KTDocumentWillSave" finds KTDocumentWillSaveNotification but not
    // KTDocumentSaveStateChangedNotification.
    std::vector<std::string> heard(const char* prefix)
    {
        std::vector<std::string> found;
        for (const std::string& name : listener->names)
            if (name.rfind(prefix, 0) == 0)
                found.push_back(name);
        return found;
    }

    // Declared before the listener, so it is built first and destroyed last.
    ShellScope shell;
    KTRef<DocumentListener> listener;
};

TEST_F(DocumentTest, SaveWithoutPathAsksForOneAndACancelStopsSilently)
{
    ShellTestDocument* document = untitled();
    // Dialog answers are queued before the call that opens the panel, since save() runs the panel
    // to its end before returning.
    shell.dialogs().queueCancel();
    document->save();
    EXPECT_EQ(shell.dialogs().getSaveRecords().size(), 1u);
    EXPECT_EQ(document->getFilePath(), nullptr);
    // The will-save question comes only after a path was chosen, so a cancelled panel never
    // reaches it.
    EXPECT_TRUE(heard("KTDocumentWillSave").empty());
    EXPECT_TRUE(shell.platform()->getShownAlerts().empty());
}

TEST_F(DocumentTest, FirstSaveWritesTheChosenFileAndTellsEveryone)
{
    ShellTestDocument* document = untitled();
    // The manager starts with two steps to undo and none to redo. It is needed here because a
    // document without a manager always reports changes, and the check after saving expects none.
    document->setUndoManager(shell.makeUndoManager(2, 0));
    ASSERT_TRUE(document->hasChanges());
    shell.dialogs().queueSaveAnswer(shell.folder() + "/Song");
    document->save();

    // The text type's extension was added; the file holds the placeholder.
    const std::string written = shell.folder() + "/Song.txt";
    ASSERT_NE(document->getFilePath(), nullptr);
    EXPECT_EQ(utf8Of(document->getFilePath()->getPosixPath()), written);
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
    EXPECT_EQ(titleOf(document), "Song.txt");
    EXPECT_FALSE(document->hasChanges());
    ASSERT_EQ(shell->getRecentlyOpenedPaths()->getCount(), 1);
    EXPECT_TRUE(shell->getRecentlyOpenedPaths()->getObjectAtIndex(0)->isEqualTo(document->getFilePath()));
    EXPECT_EQ(heard("KTDocumentWillSave").size(), 1u);
    // The save state is announced when the loop is idle, not at once.
    EXPECT_TRUE(heard("KTDocumentSaveState").empty());
    // Delivers the queued notifications by hand, as no event loop runs in the test.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(heard("KTDocumentSaveState").size(), 1u);
}

TEST_F(DocumentTest, AVetoStopsTheSaveWithoutFileOrAlertAndTheFirstPathIsForgotten)
{
    ShellTestDocument* document = untitled();
    listener->vetoes = true;
    shell.dialogs().queueSaveAnswer(shell.folder() + "/Song");
    document->save();
    EXPECT_FALSE(std::filesystem::exists(shell.folder() + "/Song.txt"));
    EXPECT_TRUE(shell.platform()->getShownAlerts().empty());
    EXPECT_EQ(document->getFilePath(), nullptr);
    // This document has no undo manager and so counts as changed; it is the missing path alone
    // that disables reverting.
    EXPECT_FALSE(validates(document, "performRevert"));

    // A document that has its file keeps it through a veto.
    ShellTestDocument* saved = shell.addDocumentWithWindow(shell.write("Kept.txt"));
    // The listener still vetoes. The two questions counted below are one from each document's
    // save.
    saved->save();
    EXPECT_NE(saved->getFilePath(), nullptr);
    EXPECT_EQ(heard("KTDocumentWillSave").size(), 2u);
}

TEST_F(DocumentTest, AFailedWriteAlertsAndLeavesTheDocumentChangedAndWithoutTheNewPath)
{
    ShellTestDocument* document = untitled();
    document->setUndoManager(shell.makeUndoManager(1, 0));
    document->failsWriting = true;
    shell.dialogs().queueSaveAnswer(shell.folder() + "/Song");
    document->save();
    const auto& shown = shell.platform()->getShownAlerts();
    // Asserted rather than expected, because the next lines index the first alert.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Save");
    // The alert names the file with the extension added to the chosen "Song", although the path is
    // dropped again afterwards.
    EXPECT_EQ(shown[0].text, "Saving Song.txt failed.");
    EXPECT_TRUE(document->hasChanges());
    EXPECT_EQ(document->getFilePath(), nullptr);
    // A path joins the recently opened ones only after a successful write.
    EXPECT_EQ(shell->getRecentlyOpenedPaths()->getCount(), 0);
}

TEST_F(DocumentTest, SaveAsKeepsTheOldPathWhenTheNewSaveFails)
{
    const std::string old = shell.write("Old.txt");
    ShellTestDocument* document = shell.addDocumentWithWindow(old);
    shell.dialogs().queueSaveAnswer(shell.folder() + "/New.txt");
    // The write fails after the panel has already supplied New.txt, so the document has to go back
    // to the path it had before.
    document->failsWriting = true;
    document->saveAs();
    EXPECT_EQ(utf8Of(document->getFilePath()->getPosixPath()), old);
    // The panel started at the document's own file.
    ASSERT_EQ(shell.dialogs().getSaveRecords().size(), 1u);
    EXPECT_EQ(shell.dialogs().getSaveRecords()[0].name, "Old.txt");
    EXPECT_EQ(shell.dialogs().getSaveRecords()[0].folder, shell.folder());

    // The same document saves to the same target once writing works, which shows that the failed
    // attempt left nothing behind that blocks a later one.
    document->failsWriting = false;
    shell.dialogs().queueSaveAnswer(shell.folder() + "/New.txt");
    document->saveAs();
    EXPECT_EQ(utf8Of(document->getFilePath()->getPosixPath()), shell.folder() + "/New.txt");
    EXPECT_EQ(titleOf(document), "New.txt");
}

TEST_F(DocumentTest, ActionsAreEnabledByPathChangesAndUndoManager)
{
    ShellTestDocument* withoutManager = untitled();
    ShellTestDocument* saved = shell.addDocumentWithWindow(shell.write("Saved.txt"));
    // No steps in either direction means no changes, so this document has a path but nothing to
    // save.
    saved->setUndoManager(shell.makeUndoManager(0, 0));
    ShellTestDocument* edited = shell.addDocumentWithWindow(shell.write("Edited.txt"));
    edited->setUndoManager(shell.makeUndoManager(2, 1));
    ShellTestDocument* neverSaved = untitled();
    neverSaved->setUndoManager(shell.makeUndoManager(0, 0));

    // Saving is enabled by changes or by a missing path: neverSaved has no steps but can still be
    // saved. Reverting needs both a path and changes, so only edited allows it. The undo history
    // needs just a manager, even an empty one, whereas undo and redo need a step in their
    // direction.
    const struct {
        KTDocument* document;
        const char* name;
        bool enabled;
    } cases[] = {
        // Without an undo manager a document always has changes.
        {withoutManager, "KTSaveDocument", true},
        {withoutManager, "KTUndoHistory", false},
        {withoutManager, "KTUndo", false},
        {saved, "KTSaveDocument", false},
        {saved, "performRevert", false},
        {saved, "KTSaveDocumentAs", true},
        {saved, "KTUndoHistory", true},
        {edited, "KTSaveDocument", true},
        {edited, "performRevert", true},
        {edited, "KTUndo", true},
        {edited, "KTRedo", true},
        {neverSaved, "KTSaveDocument", true},
        {neverSaved, "performRevert", false},
        {neverSaved, "KTRedo", false},
    };
    // The action name is printed on failure, since the line number is the same for every case.
    for (const auto& c : cases)
        EXPECT_EQ(validates(c.document, c.name), c.enabled) << c.name;
    EXPECT_TRUE(withoutManager->hasChanges());
}

TEST_F(DocumentTest, TheUndoHistoryTagCountsStepsToUndoOrRedo)
{
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"));
    KTUndoManager* manager = shell.makeUndoManager(2, 3);
    document->setUndoManager(manager);
    // Sends the action the way a history menu item would: the number of steps is in the item's
    // tag, and the document reaches it through the action's sending item.
    const auto send = [&](int tag) {
        KTRef<KTMenuItem> item = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("Step"), KTSTR("KTUndoHistory")));
        item->setTag(tag);
        KTAction* action = KTAction::createWithName(KTSTR("KTUndoHistory"));
        action->setSendingMenuItem(item.get());
        document->handleAction(action);
    };
    // A negative tag redoes and a positive one undoes. From 2 undo and 3 redo steps, -3 gives 5
    // and 0, then 2 gives 3 and 2, and 0 changes nothing.
    send(-3);
    EXPECT_FALSE(manager->canRedo());
    EXPECT_EQ(manager->getUndoActionNames()->getCount(), 5);
    send(2);
    EXPECT_EQ(manager->getUndoActionNames()->getCount(), 3);
    EXPECT_EQ(manager->getRedoActionNames()->getCount(), 2);
    send(0);
    EXPECT_EQ(manager->getUndoActionNames()->getCount(), 3);
}

TEST_F(DocumentTest, UndoShowsTheChangeStateInTheWindowAtOnce)
{
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"));
    document->setUndoManager(shell.makeUndoManager(1, 0));
    // Marks the state with one step done as the saved one. Undoing that step then moves away from
    // what was saved, so the document counts as changed although no step is left to undo.
    document->getUndoManager()->objectsWereSaved();
    auto* controller = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
    const uint64_t window = controller->getWindow()->getPrivate();
    // Brings the window up to date with the saved state first, so that the later true can come
    // only from undo().
    document->saveStateChanged();
    EXPECT_FALSE(shell.platform()->isWindowModified(window));
    document->undo();
    // No queued notifications are fired in between; undo() itself must update the window.
    EXPECT_TRUE(shell.platform()->isWindowModified(window));
}

TEST_F(DocumentTest, RevertAsksThenReadsTheFileBetweenTheControllersAndNotifications)
{
    // The second argument asks for two windows, so the order among controllers can be seen.
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"), 2);
    // Alert answers are button indexes, queued before the call that shows the alert.
    shell.platform()->queueAlertAnswer(1); // Cancel
    document->revert();
    EXPECT_TRUE(document->journal.empty());
    shell.platform()->queueAlertAnswer(0); // Revert
    document->revert();
    // The controllers are told from last to first, both before and after loading. All of them hear
    // of the coming revert before the file is read, and none hears that it is done until the
    // reading is over.
    EXPECT_EQ(document->journal, (std::vector<std::string>{"will revert controller 2", "will revert controller 1", "load Song.txt",
                                     "did revert controller 2", "did revert controller 1"}));
    // One each after two calls to revert(): the cancelled one announced nothing.
    EXPECT_EQ(heard("KTDocumentWillRevert").size(), 1u);
    EXPECT_EQ(heard("KTDocumentDidRevert").size(), 1u);
}

TEST_F(DocumentTest, ClosingOneOfTwoWindowsAsksNothingAndTheLastOneAsks)
{
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"), 2);
    auto* first = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
    // With a second window still open the document stays reachable, so no alert appears and no
    // answer needs to be queued.
    EXPECT_TRUE(document->shouldCloseWindowController(first));
    EXPECT_TRUE(shell.platform()->getShownAlerts().empty());
    first->close();
    ASSERT_EQ(document->getWindowControllers()->getCount(), 1);
    // Fetched again, because after the first controller left, index 0 holds the other one.
    auto* last = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
    shell.platform()->queueAlertAnswer(1); // Cancel
    // The document has no undo manager and so always has changes, which is why its last window
    // asks.
    EXPECT_FALSE(document->shouldCloseWindowController(last));
    EXPECT_EQ(shell.platform()->getShownAlerts().size(), 1u);
}

TEST_F(DocumentTest, SaveInTheCloseQuestionThatFailsKeepsTheWindowOpen)
{
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"));
    document->setUndoManager(shell.makeUndoManager(1, 0));
    document->failsWriting = true;
    auto* controller = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
    shell.platform()->queueAlertAnswer(0); // Save
    // Choosing to save isn't enough to close: the write has to succeed, otherwise the window stays
    // and the changes with it.
    EXPECT_FALSE(controller->shouldClose());
    document->failsWriting = false;
    // The question comes again, since the failed save left the document changed. This time the
    // write works and closing is allowed.
    shell.platform()->queueAlertAnswer(0);
    EXPECT_TRUE(controller->shouldClose());
}

TEST_F(DocumentTest, CloseClosesEveryControllerAndTheDocumentLeavesTheApplication)
{
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"), 3);
    // Closing takes the document out of the application's list, so the test holds its own
    // reference to be able to look at it afterwards.
    KTRef<KTDocument> keep = KTRef<KTDocument>::retain(document);
    document->close();
    EXPECT_EQ(document->getWindowControllers()->getCount(), 0);
    EXPECT_FALSE(shell->getDocuments()->containsObjectIdenticalTo(document));
}

TEST_F(DocumentTest, TheMainDocumentsUndoManagerIsTheCurrentOne)
{
    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.txt"));
    KTUndoManager* manager = shell.makeUndoManager(0, 0);
    // The manager is set before the document becomes main, so it is there to be made the current
    // one.
    document->setUndoManager(manager);
    document->documentDidBecomeMain();
    EXPECT_EQ(KTUndoManager::getCurrentUndoManager(), manager);
    document->documentWillResignMain();
    // Resigning clears the current manager instead of leaving one that belongs to a document no
    // longer in front.
    EXPECT_EQ(KTUndoManager::getCurrentUndoManager(), nullptr);
}

TEST_F(DocumentTest, MakingAWindowControllerByNameIsLeftToConcreteDocuments)
{
    ShellTestDocument* document = untitled();
    // The raised exception is caught here, and its name, not its reason, tells that the method is
    // left to subclasses.
    KTException* raised = KTCatchException([&] { document->makeWindowController(KTSTR("Editor")); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(utf8Of(raised->getName()), "KTNotImplementedException");
}

} // namespace
