// The Tunebay window over stand-in volumes: what it builds, choosing roots
// for paths, the path pull-down, user roots (dropped, deleted, adopted from
// alias links), volume changes and the preferences kept across runs.
#include "QVFileBrowserTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace tunebaytest;

namespace {

// An application of the family that has no arrangements to open files into.
class NoArrangementsTestApplication : public QVHarmovaApplication {
    // Goes with KT_IMPLEMENT_CLASS below, which names the parent class; the class is then created
    // through KTNewObject like any other.
    KT_DECLARE_CLASS(NoArrangementsTestApplication)
public:
    // The only difference from the parent class, and enough to make the controller build the
    // shorter action menu.
    bool handlesArrangements() override { return false; }
};

KT_IMPLEMENT_CLASS(NoArrangementsTestApplication, QVHarmovaApplication)

class TunebayRootsTest : public TunebayTest {
protected:
    // Gives the names from the first column down to the selected entry. The root itself is not
    // among them, so the same file has a longer chain under a higher root.
    std::vector<std::string> selectedItemPath()
    {
        return names(controller->getBrowser()->getSelectedItemPath());
    }
    // A null menu gives an empty list, so a missing menu shows up as a failed comparison and not
    // as a crash.
    std::vector<std::string> menuTitles(KTMenu* menu)
    {
        std::vector<std::string> titles;
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            titles.push_back(testUtf8(menu->getItemAtIndex(i)->getTitle()));
        return titles;
    }
    std::vector<int> menuTags(KTMenu* menu)
    {
        std::vector<int> tags;
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            tags.push_back(menu->getItemAtIndex(i)->getTag());
        return tags;
    }
    // Posts with the application as sender and fires the queue, so volume changes and termination
    // are handled before this returns.
    void post(const char* name)
    {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->postNotification(KTString::createWithCString(name), application);
        center->fireQueuedNotifications();
    }
    void send(const char* name)
    {
        KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
        action->setName(KTString::createWithCString(name));
        controller->handleAction(action.get());
    }
    // Calls the table's drop handler directly. The drag pasteboard is shared, so it is reset first
    // to clear what an earlier drag left there.
    void dropFolder(const std::string& folder)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        pasteboard->reset();
        pasteboard->setObjectForType(filePathOf(folder), KTSTR("KTPosixPathPboardType"), 0);
        controller->tableViewWillPerformDragging(controller->getRootTableView(), pasteboard, 0);
    }
    // The root table has to be first responder, since the key is meant for the selected root. The
    // result tells whether the key was handled, which is false on a system root.
    bool pressDelete()
    {
        controller->getWindow()->setFirstResponder(controller->getRootTableView());
        KTEvent* key = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), KTForwardDeleteKeyFlag, 0);
        return controller->handleEvent(key);
    }
};

TEST_F(TunebayRootsTest, TheWindowIsBuiltFromItsDefinition)
{
    makeWindowController();
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(testUtf8(window->getTitle()), "Tunebay");
    EXPECT_EQ(menuTitles(controller->getActionPullDown()->getMenu()),
        (std::vector<std::string>{"Open in New Arrangement", "Add to Current Arrangement", "Open in QVD Editor", "Update QVD File",
            "Batch Detection", "Rescan Directory"}));
    EXPECT_EQ(controller->getShowPopUp()->getItemCount(), 5);
    EXPECT_EQ(controller->getPlayPopUp()->getItemCount(), 3);
    EXPECT_EQ(controller->getVolumeSlider()->getFloatValue(), 1);
    // With no entry selected there are no ancestor folders to offer.
    EXPECT_FALSE(controller->getPathPullDown()->isEnabled());
    EXPECT_EQ(posixOf(controller->getRootPath()), tree);
    EXPECT_EQ(controller->getRootTableView()->getLastSelectedRow(), 0);
    EXPECT_EQ(controller->getTableViewRowCount(nullptr), 2);
    // The cast only makes the two pointer types comparable; nothing is read through the result.
    EXPECT_EQ(controller->getBrowser()->getDataPrototype(), reinterpret_cast<KTControl*>(controller->getBrowserDataPrototype()));
}

TEST_F(TunebayRootsTest, AnApplicationWithoutArrangementsOffersToOpenAFileOnly)
{
    // The fixture's application is exchanged before the window is made, because the action menu is
    // filled while the window is built. The new one takes over the same pointer and needs the
    // resource folder and the alert runner set again.
    application->release();
    application = KTNewObject<NoArrangementsTestApplication>();
    application->registerResourceDirectory(filePathOf(ZEPHRA_RESOURCES_DIR));
    KTSetAlertPanelRunner(&ScriptedAlerts::run);
    makeWindowController();
    KTMenu* menu = controller->getActionPullDown()->getMenu();
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Open", "Update QVD File", "Batch Detection", "Rescan Directory"}));
    // Keeps the next line from fetching an item out of an empty menu.
    ASSERT_GT(menu->getItemCount(), 0);
    EXPECT_TRUE(menu->getItemAtIndex(0)->getActionName()->isEqualToCString("QVFileBrowserOpenSelectedFileAction"));
}

TEST_F(TunebayRootsTest, WithoutASystemRootTheWindowIsNotBuilt)
{
    // Emptied before the controller is made. Creating the controller still succeeds, and only
    // building the window raises.
    standInVolumes().clear();
    makeController();
    KTException* failure = KTCatchException([&] { controller->makeWindow(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(testUtf8(failure->getName()), "KTAssertionException");
}

TEST_F(TunebayRootsTest, SelectingSeveralPathsIsNotImplemented)
{
    makeController();
    KTException* failure = KTCatchException([&] { controller->selectFilePaths(nullptr); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(testUtf8(failure->getName()), "KTNotImplementedException");
    EXPECT_EQ(testUtf8(failure->getReason()), "Function selectFilePaths not implemented yet in Common/UserInterface/QVFileBrowser.");
}

// Both volumes contain the file. The tree has the shorter path and wins, so the selection passes
// through Volumes and Data as ordinary folders.
TEST_F(TunebayRootsTest, AFileOnTheSecondVolumeIsChosenUnderTheShortestRoot)
{
    ASSERT_TRUE(writeWave(path("tree/Volumes/Data/Loops/a.wav")));
    makeWindowController();
    controller->selectFilePathAndRootPath(treePath("Volumes/Data/Loops/a.wav"));
    EXPECT_EQ(posixOf(controller->getRootPath()), tree);
    EXPECT_EQ(selectedItemPath(), (std::vector<std::string>{"Volumes", "Data", "Loops", "a.wav"}));
    EXPECT_EQ(posixOf(controller->getSelectedFilePath()), tree + "/Volumes/Data/Loops/a.wav");
    // A path that is neither file nor folder changes nothing.
    controller->selectFilePathAndRootPath(treePath("Volumes/missing.wav"));
    EXPECT_EQ(posixOf(controller->getSelectedFilePath()), tree + "/Volumes/Data/Loops/a.wav");
}

TEST_F(TunebayRootsTest, ThePathPullDownListsTheAncestorsUpToTheSystemRoot)
{
    ASSERT_TRUE(writeWave(path("tree/Volumes/Data/A/B/f.wav")));
    makeWindowController();
    controller->selectRootPath(treePath("Volumes/Data"));
    controller->selectFilePath(treePath("Volumes/Data/A/B/f.wav"));
    controller->updatePathPullDown();
    KTMenu* menu = controller->getPathPullDown()->getMenu();
    // Starts with the folder holding the file and stops at Data, itself a system root, although
    // the tree lies above it. The tags count upwards from that nearest folder.
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"B", "A", "Data"}));
    EXPECT_EQ(menuTags(menu), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(controller->getPathPullDown()->isEnabled());
}

TEST_F(TunebayRootsTest, AnAncestorOutsideTheRootPicksTheLongestMatchingRoot)
{
    ASSERT_TRUE(writeWave(path("tree/Volumes/Data/Loops/a.wav")));
    makeWindowController();
    // Adds Loops as a user root, so that three roots contain the file: the tree, Volumes/Data and
    // Loops.
    dropFolder(tree + "/Volumes/Data/Loops");
    controller->selectRootPath(treePath("Volumes/Data/Loops"));
    controller->selectFilePath(treePath("Volumes/Data/Loops/a.wav"));
    // Index 0 is Loops and 1 is Data, which lies outside the current root. Of the two roots that
    // contain Data, the longer path is taken, whereas selectFilePathAndRootPath takes the
    // shortest.
    controller->selectSuperFilePathAtIndex(1);
    EXPECT_EQ(posixOf(controller->getRootPath()), tree + "/Volumes/Data");
    EXPECT_EQ(posixOf(controller->getSelectedFilePath()), tree + "/Volumes/Data");
    // An ancestor under the current root keeps the root.
    controller->selectFilePath(treePath("Volumes/Data/Loops/a.wav"));
    // Loops is a root of its own and would match better, but the root changes only when the
    // current one does not contain the ancestor.
    controller->selectSuperFilePathAtIndex(0);
    EXPECT_EQ(posixOf(controller->getRootPath()), tree + "/Volumes/Data");
    EXPECT_EQ(selectedItemPath(), std::vector<std::string>{"Loops"});
}

TEST_F(TunebayRootsTest, DeleteRemovesAUserRootAndSelectsTheRowAbove)
{
    std::filesystem::create_directories(path("user1"));
    std::filesystem::create_directories(path("user2"));
    makeWindowController();
    dropFolder(path("user1"));
    dropFolder(path("user2"));
    dropFolder(path("user2"));
    // Two system roots and three user roots: the folder dropped twice gets two rows, as drops are
    // not checked for duplicates.
    EXPECT_EQ(controller->getTableViewRowCount(nullptr), 5);

    // A system root stays.
    EXPECT_FALSE(pressDelete());
    EXPECT_EQ(controller->getTableViewRowCount(nullptr), 5);

    // Selecting the row in the table does not change the root by itself; the action sent next
    // does.
    controller->getRootTableView()->selectRow(3);
    send("QVFileBrowserSelectRootPathAction");
    EXPECT_EQ(posixOf(controller->getRootPath()), path("user2"));
    EXPECT_TRUE(pressDelete());
    // One of the two equal entries remains, so the removal goes by row and not by path.
    EXPECT_EQ(names(controller->getUserRootPaths()), (std::vector<std::string>{"user1", "user2"}));
    // Row 3 was removed and row 2 above it is user1, which also becomes the current root.
    EXPECT_EQ(controller->getRootTableView()->getLastSelectedRow(), 2);
    EXPECT_EQ(posixOf(controller->getRootPath()), path("user1"));
}

TEST_F(TunebayRootsTest, UnmountingTheCurrentRootSelectsRowZeroAndMountingKeepsIt)
{
    std::filesystem::create_directories(path("tree/Volumes/Other"));
    makeWindowController();
    controller->selectRootPath(treePath("Volumes/Data"));
    standInVolumes().push_back(tree + "/Volumes/Other");
    post("KTApplicationVolumeMountedNotification");
    EXPECT_EQ(posixOf(controller->getRootPath()), tree + "/Volumes/Data");
    EXPECT_EQ(controller->getRootTableView()->getLastSelectedRow(), 1);

    // Other moves up into row 1, where Data was. Keeping the row number would silently switch to
    // another volume, so the selection goes back to row 0.
    standInVolumes() = {tree, tree + "/Volumes/Other"};
    post("KTApplicationVolumeUnmountedNotification");
    EXPECT_EQ(posixOf(controller->getRootPath()), tree);
    EXPECT_EQ(controller->getRootTableView()->getLastSelectedRow(), 0);
}

// The first controller writes its state when termination is announced, and a second one, built
// from the preferences alone, has to come up the same.
TEST_F(TunebayRootsTest, ThePreferencesRoundTripThroughTermination)
{
    ASSERT_TRUE(writeWave(path("tree/Volumes/Data/Loops/a.wav")));
    std::filesystem::create_directories(path("user"));
    makeWindowController();
    dropFolder(path("user"));
    controller->selectRootPath(treePath("Volumes/Data"));
    controller->selectFilePath(treePath("Volumes/Data/Loops/a.wav"));
    controller->setPlayMode(1);
    controller->setShowsOverview(true);
    controller->getOverView()->setDisplayMode(QVSoundFileOverViewDisplayModeScore);
    controller->setLastColumnWidth(240);
    post("KTApplicationWillTerminateNotification");

    EXPECT_EQ(testUtf8(preferences()->getStringValueForKey(KTSTR("QVFileBrowserRootPath"))), tree + "/Volumes/Data");
    EXPECT_EQ(testUtf8(preferences()->getStringValueForKey(KTSTR("QVFileBrowserSelectedPath"))), tree + "/Volumes/Data/Loops/a.wav");
    EXPECT_EQ(preferences()->getIntValueForKey(KTSTR("QVFileBrowserPlayMode")), 1);
    EXPECT_TRUE(preferences()->getBoolValueForKey(KTSTR("QVFileBrowserShowsOverview")));
    EXPECT_EQ(preferences()->getIntValueForKey(KTSTR("QVFileBrowserDisplayMode")), 1);

    // The first controller has to be gone before makeWindowController fills the fixture's pointer
    // with the next one.
    controller->closeWindow();
    controller->close();
    controller->release();
    makeWindowController();
    EXPECT_EQ(posixOf(controller->getRootPath()), tree + "/Volumes/Data");
    EXPECT_EQ(controller->getRootTableView()->getLastSelectedRow(), 1);
    EXPECT_EQ(posixOf(controller->getSelectedFilePath()), tree + "/Volumes/Data/Loops/a.wav");
    EXPECT_EQ(names(controller->getUserRootPaths()), std::vector<std::string>{"user"});
    EXPECT_EQ(controller->getPlayMode(), 1);
    EXPECT_TRUE(controller->showsOverview());
    // Entry 0 of this pop-up hides the overviews, so each display mode sits one place further
    // down: the stored mode 1 is entry 2. The play modes have no such shift.
    EXPECT_EQ(controller->getShowPopUp()->getSelectedIndex(), 2);
    EXPECT_EQ(controller->getPlayPopUp()->getSelectedIndex(), 1);
    EXPECT_EQ(controller->getLastColumnWidth(), 240);

    // No selection removes the key; a root that is gone falls back to the first.
    controller->selectRootPath(filePathOf(path("user")));
    // The folder vanishes while it is the current root, so the path stored at termination no
    // longer leads anywhere.
    std::filesystem::remove_all(path("user"));
    // Choosing a new root left no entry selected, and this action makes the controller take note
    // of that. The autoreleased object stays alive for the call although the lambda gives up its
    // reference.
    controller->handleAction([] {
        KTAction* none = KTNewObject<KTAction>();
        none->autorelease();
        none->setName(KTSTR("QVFileBrowserDidSelectEntryAction"));
        return none;
    }());
    post("KTApplicationWillTerminateNotification");
    EXPECT_EQ(preferences()->getObjectForKey(KTSTR("QVFileBrowserSelectedPath")), nullptr);
    controller->closeWindow();
    controller->close();
    controller->release();
    makeWindowController();
    EXPECT_EQ(posixOf(controller->getRootPath()), tree);
}

// Links are adopted while the controller is created, with no window needed. An adopted link is
// deleted, and the list is written straight away, so a crash before termination could not lose the
// folder.
TEST_F(TunebayRootsTest, AliasLinksInTheConfigurationFolderAreAdoptedAndStoredAtOnce)
{
    std::filesystem::create_directories(path("Samples"));
    std::filesystem::create_directories(path("Known"));
    // The number in the list is not a path; it is passed over when the list is read and is gone
    // from the one written back.
    preferences()->setObjectForKey(KTList::createWithObjects(KTStringForSystemText(path("Known").c_str()), KTNumber::createWithIntValue(7), nullptr),
        KTSTR("QVFileBrowserUserPaths"));
    const std::string prefix = std::string(path("config/")) + QVFileBrowserController::kAliasFilePrefix;
    ASSERT_EQ(symlink(path("Samples").c_str(), (prefix + ".samples").c_str()), 0);
    // Known is already a user root, so this link adds no second entry but is removed all the same.
    ASSERT_EQ(symlink(path("Known").c_str(), (prefix + ".known").c_str()), 0);
    // This link has the right prefix but no target, and the next has a target but not the prefix.
    // Both have to stay on disk.
    ASSERT_EQ(symlink(path("nowhere").c_str(), (prefix + ".dangling").c_str()), 0);
    ASSERT_EQ(symlink(path("Samples").c_str(), path("config/other-link").c_str()), 0);
    makeController();

    EXPECT_EQ(names(controller->getUserRootPaths()), (std::vector<std::string>{"Known", "Samples"}));
    // Looks at the link and not at its target. Following it would find the Samples folder and
    // report that it exists even after the link is gone.
    EXPECT_FALSE(PlatformTesting::existsNoFollow(prefix + ".samples"));
    EXPECT_FALSE(PlatformTesting::existsNoFollow(prefix + ".known"));
    EXPECT_TRUE(PlatformTesting::existsNoFollow(prefix + ".dangling"));
    EXPECT_TRUE(PlatformTesting::existsNoFollow(path("config/other-link")));
    auto* stored = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("QVFileBrowserUserPaths")));
    ASSERT_NE(stored, nullptr);
    // Known and Samples; the list was stored without any termination notification having been
    // posted.
    ASSERT_EQ(stored->getCount(), 2);
    EXPECT_EQ(testUtf8(KTCast<KTString>(stored->getObjectAtIndex(1))), path("Samples"));
}

TEST_F(TunebayRootsTest, ChoosingADisplayModeShowsOrHidesTheOverviews)
{
    makeWindowController();
    const float rowHeight = controller->getBrowser()->getRowHeight();
    KTPopUpButton* show = controller->getShowPopUp();
    show->setSelectedIndex(3);
    KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    action->setName(KTSTR("QVFileBrowserChooseDisplayModeAction"));
    // The handler reads the chosen entry from the sending control, so the action is built here and
    // not through send.
    action->setSendingControl(show);
    controller->handleAction(action.get());
    EXPECT_TRUE(controller->showsOverview());
    EXPECT_EQ(controller->getOverView()->getDisplayMode(), QVSoundFileOverViewDisplayModeScoreOnWaveform);
    // Turning the overviews on adds the same 34 that the controller reports for folders with sound
    // files, and hiding them brings the first height back.
    EXPECT_EQ(controller->getBrowser()->getRowHeight(), rowHeight + 34);
    // The prototype draws the browser's entries, so it gets the overview only while overviews are
    // shown and null otherwise.
    EXPECT_EQ(controller->getBrowserDataPrototype()->getOverView(), controller->getOverView());
    show->setSelectedIndex(0);
    controller->handleAction(action.get());
    EXPECT_FALSE(controller->showsOverview());
    EXPECT_EQ(controller->getBrowser()->getRowHeight(), rowHeight);
    EXPECT_EQ(controller->getBrowserDataPrototype()->getOverView(), nullptr);
}

} // namespace
