// The file-system data source over folders made in a temporary folder, on
// its own and in a browser: names, folders as branches, hidden entries,
// vanished and unreadable folders, names that are not UTF-8.
#include "../../Platform/Files/TemporaryFolder.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Browsers/KTBrowserFileSystemDataSource.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Overrides nothing.
class TestSilentSource : public KTObject, public KTBrowserDataSource {
    KT_DECLARE_CLASS(TestSilentSource)
};

KT_IMPLEMENT_CLASS(TestSilentSource, KTObject)

class FileSystemSourceTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        std::filesystem::create_directories(path("songs/nested/deeper"));
        std::filesystem::create_directories(path("empty"));
        PlatformTesting::writeText(path("notes.txt"), "text");
        PlatformTesting::writeText(path(".hidden"), "secret");
        source->setDirectory(KTFilePathForSystemPath(root.c_str()));
    }
    void TearDown() override
    {
        source = KTRef<KTBrowserFileSystemDataSource>();
        TemporaryFolder::TearDown();
    }
    KTFilePath* at(const std::string& relative) { return KTFilePathForSystemPath(path(relative).c_str()); }
    std::set<std::string> namesIn(KTList* list)
    {
        std::set<std::string> names;
        for (int i = 0; list && i < list->getCount(); ++i) {
            KTString* name = static_cast<KTString*>(source->getValueForBrowserItem(nullptr, list->getObjectAtIndex(i)));
            names.insert(name ? testUtf8(name) : "<null>");
        }
        return names;
    }

    ScopedPool pool;
    KTRef<KTBrowserFileSystemDataSource> source = KTRef<KTBrowserFileSystemDataSource>::adopt(KTNewObject<KTBrowserFileSystemDataSource>());
};

TEST_F(FileSystemSourceTest, TheFirstColumnListsEveryEntryByNameHiddenOnesIncluded)
{
    EXPECT_EQ(namesIn(source->getSubitemsForBrowserItem(nullptr, nullptr)),
        (std::set<std::string>{".hidden", "empty", "notes.txt", "songs"}));
    EXPECT_EQ(namesIn(source->getSubitemsForBrowserItem(nullptr, at("songs"))), std::set<std::string>{"nested"});
}

TEST_F(FileSystemSourceTest, FoldersAreBranchesEvenWhenEmptyAndFilesHaveNoSubitems)
{
    struct Case {
        const char* entry;
        bool branch;
        bool hasList;
        int count;
    };
    const Case cases[] = {
        {"songs", true, true, 1},
        {"empty", true, true, 0},
        {"notes.txt", false, false, 0},
        {".hidden", false, false, 0},
        {"vanished", false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(source->browserItemHasSubitems(nullptr, at(c.entry)), c.branch) << c.entry;
        KTList* subitems = source->getSubitemsForBrowserItem(nullptr, at(c.entry));
        EXPECT_EQ(subitems != nullptr, c.hasList) << c.entry;
        if (subitems) {
            EXPECT_EQ(subitems->getCount(), c.count) << c.entry;
        }
    }
}

TEST_F(FileSystemSourceTest, WithoutADirectoryTheRootFolderIsListed)
{
    source->setDirectory(nullptr);
    std::set<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator("/"))
        expected.insert(entry.path().filename().string());
    EXPECT_EQ(namesIn(source->getSubitemsForBrowserItem(nullptr, nullptr)), expected);
}

TEST_F(FileSystemSourceTest, AFolderThatCannotBeListedListsNothing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for the superuser";
    std::filesystem::create_directories(path("locked/inside"));
    std::filesystem::permissions(path("locked"), std::filesystem::perms::none);
    KTList* subitems = source->getSubitemsForBrowserItem(nullptr, at("locked"));
    std::filesystem::permissions(path("locked"), std::filesystem::perms::owner_all);
    ASSERT_NE(subitems, nullptr);
    EXPECT_EQ(subitems->getCount(), 0);
}

TEST_F(FileSystemSourceTest, ANameThatIsNotUtf8StillShows)
{
    PlatformTesting::writeText(path("caf\xe9.txt"), "latin-1");
    std::set<std::string> names = namesIn(source->getSubitemsForBrowserItem(nullptr, nullptr));
    EXPECT_EQ(names.count("<null>"), 0u);
    EXPECT_EQ(names.size(), 5u);
    const bool shown = std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind("caf", 0) == 0; });
    EXPECT_TRUE(shown);
}

class FileSystemBrowserTest : public FileSystemSourceTest {
protected:
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
};

TEST_F(FileSystemBrowserTest, SelectingAnEmptyFolderOpensAnEmptyColumn)
{
    KTRef<KTBrowser> browser = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
    browser->setBrowserDataSource(source.get());
    browser->reload();
    auto column = [&](int index) { return static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(index)); };
    KTList* entries = column(0)->getSubitems();
    ASSERT_EQ(column(0)->getTableView()->getNumberOfRows(), 4);
    for (const char* folder : {"empty", "songs"}) {
        int row = -1;
        for (int i = 0; i < entries->getCount(); ++i) {
            if (entries->getObjectAtIndex(i)->isEqualTo(at(folder)))
                row = i;
        }
        ASSERT_GE(row, 0) << folder;
        column(0)->getTableView()->selectRow(row);
        column(0)->getTableView()->sendActionWithClickCount(1);
        ASSERT_EQ(browser->getColumns()->getCount(), 2) << folder;
        EXPECT_EQ(column(1)->getTableView()->getNumberOfRows(), std::string(folder) == "empty" ? 0 : 1) << folder;
    }
}

TEST_F(FileSystemBrowserTest, ASourceThatOverridesNothingShowsAnEmptyBrowser)
{
    KTRef<TestSilentSource> silent = KTRef<TestSilentSource>::adopt(KTNewObject<TestSilentSource>());
    KTRef<KTBrowser> browser = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
    browser->setBrowserDataSource(silent.get());
    browser->reload();
    ASSERT_EQ(browser->getColumns()->getCount(), 1);
    EXPECT_EQ(static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(0))->getTableView()->getNumberOfRows(), 0);
    EXPECT_EQ(browser->_getColumnWidthForColumn(nullptr), 200);
}

} // namespace
