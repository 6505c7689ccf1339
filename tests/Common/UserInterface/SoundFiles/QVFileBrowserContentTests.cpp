// What the Tunebay browser lists: visibility, sorting and filtering of a
// folder, split-stereo pairs, the listing caches and rescans, taller rows
// where overviews are shown, archives without a library, column widths and
// what a drag of browser items puts on the pasteboard.
#include "QVFileBrowserTestSupport.h"
#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace tunebaytest;

namespace {

// Builds small folder trees on disk, points a browser controller at them and compares its answers
// as plain strings. Files are written before a folder is first listed, except where a test is
// about the cache, because a listing is kept until that folder is rescanned. Libraries take a
// longer way: the panel puts them into a registry shared by the whole process, and the browser
// learns of them through a queued notification that the test has to fire. The registry and the
// source wave pool outlive a controller, so TearDown resets both before the base fixture cleans
// up.
class TunebayContentTest : public TunebayTest {
protected:
    void TearDown() override
    {
        // Libraries registered by a test leave their archives in the pool
        // under their identifiers: the next run would find the old file's.
        QVSoundbank::_resetRegistryForTesting();
        QVSourceWavePool::si()->_resetForTesting();
        TunebayTest::TearDown();
    }
    // Gives the names in the controller's own order, so a test that compares the result directly
    // checks the sorting too. These are file names, not display texts: a split-stereo pair appears
    // under its left half only.
    std::vector<std::string> listing(const std::string& relative)
    {
        return names(controller->getSubitemsForBrowserItem(nullptr, treePath(relative)));
    }
    KTPasteboard* pasteboard() { return KTPasteboard::getDragPasteboard(); }
    // Renders what the drag pasteboard holds for a type as text, so that strings, numbers and
    // paths can be compared alike. Numbers come out as whole decimals, and what is neither string
    // nor number is taken for a path.
    std::string pasted(const char* type)
    {
        KTObject* object = pasteboard()->getObjectForType(KTString::createWithCString(type));
        if (auto* text = KTCast<KTString>(object))
            return text->getCString();
        if (auto* number = KTCast<KTNumber>(object))
            return std::to_string(number->getIntValue());
        // A missing object gets this far because neither cast yields anything for null; the marker
        // keeps an absent type apart from an empty string.
        return object ? posixOf(object) : "<none>";
    }
};

// Foo.lproj, .x and listed.wav are absent from both results, so they are dropped when visibility
// is decided. notes.txt is in the second result only, so it is visible and falls to the later
// filter for sound files.
TEST_F(TunebayContentTest, AFolderListsItsVisibleFoldersAndSoundFilesByName)
{
    std::filesystem::create_directories(path("tree/Mix/Foo.lproj"));
    std::filesystem::create_directories(path("tree/Mix/drums"));
    ASSERT_TRUE(writeWave(path("tree/Mix/b.wav")));
    ASSERT_TRUE(writeAiff(path("tree/Mix/A.aif")));
    ASSERT_TRUE(writeWave(path("tree/Mix/.x")));
    ASSERT_TRUE(writeWave(path("tree/Mix/listed.wav")));
    PlatformTesting::writeText(path("tree/Mix/notes.txt"), "not a sound");
    // The list holds one name to a line. The name "other" matches no entry and does no harm, while
    // listed.wav disappears although it is a proper wave file.
    PlatformTesting::writeText(path("tree/Mix/.hidden"), "other\nlisted.wav\n");
    makeController();

    // The folder drums stands after b.wav here and before notes.txt below: folders take their
    // place by name and are not grouped apart from files.
    EXPECT_EQ(listing("Mix"), (std::vector<std::string>{"A.aif", "b.wav", "drums"}));
    // The visible entries before filtering keep the text file.
    EXPECT_EQ(names(QVFileBrowserController::getDisplayedContentOfDirectory(treePath("Mix"))),
        (std::vector<std::string>{"A.aif", "b.wav", "drums", "notes.txt"}));
}

// Takes such names through the listing, the recursive walk and the display text. A conversion to a
// one-byte encoding anywhere on the way would lose some of these letters and with them the file.
TEST_F(TunebayContentTest, FoldersAndFilesNamedBeyondASCIIAreListedAndWalkedUnderTheirOwnNames)
{
    // Letters Mac OS Roman has, letters it lacks, and a split stereo pair.
    const std::string folder = "M\u00fcsik/\u0417\u0430\u043f\u0438\u0441\u044c";
    std::filesystem::create_directories(path("tree/" + folder + "/\u9332\u97f3"));
    ASSERT_TRUE(writeWave(path("tree/" + folder + "/\u00c9t\u00fcde.wav")));
    ASSERT_TRUE(writeWave(path("tree/" + folder + "/\u0413\u043e\u043b\u043e\u0441.wav")));
    ASSERT_TRUE(writeAiff(path("tree/" + folder + "/\u6b4c.L.aif")));
    ASSERT_TRUE(writeAiff(path("tree/" + folder + "/\u6b4c.R.aif")));
    ASSERT_TRUE(writeWave(path("tree/" + folder + "/\u9332\u97f3/\u58f0.wav")));
    makeController();

    std::vector<std::string> listed = listing(folder);
    // Sorted again by UTF-8 bytes, so the expectation does not depend on how the controller orders
    // letters beyond ASCII. The first bytes are C3, D0, E6 and E9, which gives the order written
    // below.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"\u00c9t\u00fcde.wav", "\u0413\u043e\u043b\u043e\u0441.wav",
                          "\u6b4c.L.aif", "\u9332\u97f3"}));
    // Starts one folder higher than the listing above, so the recursion has to pass through two
    // more folders with such names. Only files come back, and the right half of the pair is left
    // out here as well.
    std::vector<std::string> walked = names(controller->getSoundFilesInFilePath(treePath("M\u00fcsik"), true, nullptr));
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, (std::vector<std::string>{"\u00c9t\u00fcde.wav", "\u0413\u043e\u043b\u043e\u0441.wav",
                          "\u58f0.wav", "\u6b4c.L.aif"}));
    // Each listed path reaches its file again.
    KTList* items = controller->getSubitemsForBrowserItem(nullptr, treePath(folder));
    for (int i = 0; items && i < items->getCount(); ++i) {
        auto* item = KTCast<KTFilePath>(items->getObjectAtIndex(i));
        ASSERT_NE(item, nullptr);
        // Asks the disk again through the listed path. A name damaged on its way into the path
        // object would name nothing and fail here, even if it printed well.
        EXPECT_TRUE(item->isFile() || item->isDirectory()) << KTSystemTextForString(item->getPosixPath());
        // Only the item standing for the pair has a display text that differs from its file name.
        if (KTSystemTextForString(item->getLastPathComponent()) == "\u6b4c.L.aif") {
            EXPECT_EQ(testUtf8(KTCast<KTString>(controller->getValueForBrowserItem(nullptr, item))),
                "\u6b4c.L.aif + \u6b4c.R.aif");
        }
    }
}

TEST_F(TunebayContentTest, AHiddenListThatCannotBeReadHidesNothing)
{
    // The hidden list is a folder here, so it exists under the right name but cannot be read as
    // text. It has to count as an empty list, neither hiding everything nor failing the listing.
    std::filesystem::create_directories(path("tree/Mix/.hidden"));
    ASSERT_TRUE(writeWave(path("tree/Mix/b.wav")));
    makeController();
    EXPECT_EQ(listing("Mix"), std::vector<std::string>{"b.wav"});
    EXPECT_TRUE(QVFileBrowserController::isFilePathVisible(treePath("Mix/b.wav")));
}

// The same kind of list in another encoding and with other line ends; a reader that took the bytes
// for plain text would find no matching name and show listed.wav.
TEST_F(TunebayContentTest, AHiddenListSavedAsMarkedUTF16HidesItsNames)
{
    ASSERT_TRUE(writeWave(path("tree/Mix/b.wav")));
    ASSERT_TRUE(writeWave(path("tree/Mix/listed.wav")));
    // FF FE is the byte order mark of little-endian UTF-16, so the low byte comes first below: the
    // letter o is written as 6F 00.
    std::string list = "\xFF\xFE";
    // The lines end in CR LF, so the CR must not stay part of the name; "listed.wav" with a CR
    // behind it would match no file.
    for (char c : std::string("other\r\nlisted.wav\r\n")) {
        list += c;
        list += '\0';
    }
    PlatformTesting::writeText(path("tree/Mix/.hidden"), list);
    makeController();
    EXPECT_EQ(listing("Mix"), std::vector<std::string>{"b.wav"});
    EXPECT_FALSE(QVFileBrowserController::isFilePathVisible(treePath("Mix/listed.wav")));
}

// The path of the left half stands for the pair, the right half gets no row, and only the display
// value names both. y.aif has no partner and shows its plain name.
TEST_F(TunebayContentTest, ASplitStereoPairShowsOnceWithBothNames)
{
    ASSERT_TRUE(writeAiff(path("tree/Pair/x.L.aif")));
    ASSERT_TRUE(writeAiff(path("tree/Pair/x.R.aif")));
    ASSERT_TRUE(writeAiff(path("tree/Pair/y.aif")));
    makeController();
    KTList* items = controller->getSubitemsForBrowserItem(nullptr, treePath("Pair"));
    // An assertion and not an expectation, because the two items are fetched by index next.
    ASSERT_EQ(names(items), (std::vector<std::string>{"x.L.aif", "y.aif"}));
    EXPECT_EQ(testUtf8(KTCast<KTString>(controller->getValueForBrowserItem(nullptr, items->getObjectAtIndex(0)))), "x.L.aif + x.R.aif");
    EXPECT_EQ(testUtf8(KTCast<KTString>(controller->getValueForBrowserItem(nullptr, items->getObjectAtIndex(1)))), "y.aif");
}

// The second listing still lacks b.wav although it is on disk, so it came from the cache.
// rescanDirectory makes the next listing read that folder anew.
TEST_F(TunebayContentTest, AFileAddedOnDiskShowsOnlyAfterARescan)
{
    ASSERT_TRUE(writeWave(path("tree/Mix/a.wav")));
    makeController();
    EXPECT_EQ(listing("Mix"), std::vector<std::string>{"a.wav"});
    ASSERT_TRUE(writeWave(path("tree/Mix/b.wav")));
    EXPECT_EQ(listing("Mix"), std::vector<std::string>{"a.wav"});
    controller->rescanDirectory(treePath("Mix"));
    EXPECT_EQ(listing("Mix"), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// The extra height needs two things together, overviews switched on and a sound file in the
// folder. Of the four combinations only Sounds with overviews gets 34 more.
TEST_F(TunebayContentTest, RowsAreTallerInFoldersHoldingASoundFileWhileOverviewsAreShown)
{
    std::filesystem::create_directories(path("tree/OnlyFolders/sub"));
    ASSERT_TRUE(writeWave(path("tree/Sounds/a.wav")));
    makeWindowController();
    // Taken from the controller and read before any overview is shown, so the cases check the
    // difference and not a fixed height.
    const float initial = controller->getInitialRowHeight();
    struct Case {
        const char* folder;
        bool overviews;
        float extra;
    } cases[] = {{"Sounds", false, 0}, {"OnlyFolders", false, 0}, {"Sounds", true, 34}, {"OnlyFolders", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.overviews ? " with overviews" : ""));
        // Set in each case, so no case depends on what the one before it left behind.
        controller->setShowsOverview(c.overviews);
        EXPECT_EQ(controller->getRowHeightForBrowserItem(nullptr, treePath(c.folder)), initial + c.extra);
    }
}

// The file holds plain text, yet it counts as an archive that has subitems. Callers must therefore
// expect a null list even after browserItemHasSubitems has answered true.
TEST_F(TunebayContentTest, AnArchiveWithoutALibraryShowsNoItemsUntilRescanned)
{
    PlatformTesting::writeText(path("tree/bank.hvs"), "not an archive");
    makeController();
    KTFilePath* bank = treePath("bank.hvs");
    EXPECT_TRUE(QVFileBrowserController::pathIndicatesFileArchive(bank));
    EXPECT_TRUE(controller->browserItemHasSubitems(nullptr, bank));
    EXPECT_EQ(controller->getSubitemsForBrowserItem(nullptr, bank), nullptr);
    EXPECT_EQ(controller->getArchiveForAtPath(bank), nullptr);
    // Listed like a folder all the same.
    EXPECT_EQ(names(controller->getSubitemsForBrowserItem(nullptr, filePathOf(tree))), (std::vector<std::string>{"bank.hvs", "Volumes"}));
    // Rescanning does not turn the file into an archive: no library is registered for it, and the
    // answer stays null.
    controller->rescanDirectory(bank);
    EXPECT_EQ(controller->getArchiveForAtPath(bank), nullptr);
}

// All widths sit in one preferences dictionary whose keys are folder paths. A null item stands for
// no particular folder and is stored under "/".
TEST_F(TunebayContentTest, ColumnWidthsAreStoredByFolder)
{
    makeController();
    controller->setColumnWidthForBrowserItem(nullptr, 210, treePath("Mix"));
    controller->setColumnWidthForBrowserItem(nullptr, 180, nullptr);
    auto* stored = KTCast<KTDictionary>(preferences()->getObjectForKey(KTSTR("QVFileBrowserColumnWidths")));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(KTCast<KTNumber>(stored->getObjectForKey(KTStringForSystemText((tree + "/Mix").c_str())))->getFloatValue(), 210);
    EXPECT_EQ(KTCast<KTNumber>(stored->getObjectForKey(KTSTR("/")))->getFloatValue(), 180);
    // Storing a width does not change this answer: 150 comes back although 210 was just set for
    // the folder.
    EXPECT_EQ(controller->getColumnWidthForBrowserItem(nullptr, treePath("Mix")), 150);
}

// A folder holding only sound files is offered with its path and their count, a single file with
// its path, time range and selection type. The refused cases answer false, so the browser starts
// no drag for them.
TEST_F(TunebayContentTest, DraggingBrowserItemsPutsTheFolderCountOrTheFileAndItsRange)
{
    ASSERT_TRUE(writeWave(path("tree/Two/a.wav")));
    ASSERT_TRUE(writeWave(path("tree/Two/b.wav")));
    ASSERT_TRUE(writeWave(path("tree/Nested/a.wav")));
    std::filesystem::create_directories(path("tree/Nested/sub"));
    std::filesystem::create_directories(path("tree/Empty"));
    makeController();

    ASSERT_TRUE(controller->browserWillProvideItems(nullptr, KTList::createWithObjects(treePath("Two"), nullptr), pasteboard()));
    // Counts a.wav and b.wav, the sound files in the dragged folder.
    EXPECT_EQ(pasted("count"), "2");
    EXPECT_EQ(pasted("KTPosixPathPboardType"), tree + "/Two");

    struct Refused {
        const char* what;
        KTList* items;
    } refused[] = {
        {"a folder with a subfolder", KTList::createWithObjects(treePath("Nested"), nullptr)},
        {"an empty folder", KTList::createWithObjects(treePath("Empty"), nullptr)},
        {"several items", KTList::createWithObjects(treePath("Two/a.wav"), treePath("Two/b.wav"), nullptr)},
    };
    // Nested holds a sound file too, so it is the subfolder beside it that leads to the refusal.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(controller->browserWillProvideItems(nullptr, r.items, pasteboard()));
    }

    ASSERT_TRUE(controller->browserWillProvideItems(nullptr, KTList::createWithObjects(treePath("Two/a.wav"), nullptr), pasteboard()));
    // Nothing was selected in an overview, and the range then goes out as this text with six
    // decimals.
    EXPECT_EQ(pasted("QVTimeRangePBoardType"), "-1.000000,0.000000");
    EXPECT_EQ(pasted("QVSelectionTypePBoardType"), "0");
    EXPECT_EQ(pasted("KTPosixPathPboardType"), tree + "/Two/a.wav");
    // The first drag left a count of 2 on this same pasteboard. Its absence shows that a new drag
    // replaces the old contents and does not add to them.
    EXPECT_EQ(pasted("count"), "<none>");
}

// The results must be exactly -1, 0 or 1, not just of the right sign. The files do not exist on
// disk, so the comparison rests on the names alone, and names that differ only in case are equal.
TEST_F(TunebayContentTest, NamesCompareWithoutCaseAndNoneSortsFirst)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"A.aif", "b.wav", -1}, {"b.wav", "A.aif", 1}, {"Kick.wav", "kick.wav", 0}, {nullptr, "a", -1}, {"a", nullptr, 1}, {nullptr, nullptr, 0}};
    for (const Case& c : cases) {
        // The null names are replaced before any string is built from them, since a std::string
        // must not be made from a null pointer.
        SCOPED_TRACE(std::string(c.a ? c.a : "none") + " " + (c.b ? c.b : "none"));
        KTFilePath* a = c.a ? treePath(c.a) : nullptr;
        KTFilePath* b = c.b ? treePath(c.b) : nullptr;
        EXPECT_EQ(QVFileBrowserController::compareFilePathsByName(a, b, nullptr), c.order);
    }
}

// Registration changes the registry at once, but the browser opens the archive only after the
// queued notification has been fired. The registry is therefore checked before the queue is fired
// and the listing after it.
TEST_F(TunebayContentTest, ARegisteredLibraryOpensLikeAFolderOnceItsRegistrationIsAnnounced)
{
    const std::string bank = path("tree/lib.hvs");
    // The top level of this library has a folder and no sound file; kick.wav lies one level down.
    // The row heights at the end depend on that difference from the second library.
    ASSERT_TRUE(writeBankFile(bank, {{"/Info.plist", infoPropertyList({{"identifier", "org.example.tunebay.lib"}, {"title", "Lib"}})},
                                        {"/Drums/kick.wav", testWaveBytes(441)}, {"/notes.txt", "text"}}));
    const std::string soundBank = path("tree/sounds.hvs");
    ASSERT_TRUE(writeBankFile(soundBank, {{"/Info.plist", infoPropertyList({{"identifier", "org.example.tunebay.sounds"}})},
                                             {"/a.wav", testWaveBytes(441)}}));
    makeWindowController();
    // Asks before the registration on purpose: the null answer given now must not be kept once the
    // library is known.
    EXPECT_EQ(controller->getSubitemsForBrowserItem(nullptr, filePathOf(bank)), nullptr);

    // KTNewObject hands over a reference that the caller owns; adopt takes it without adding
    // another, so the panel goes away with this variable.
    KTRef<QVSoundbankController> panel = KTRef<QVSoundbankController>::adopt(KTNewObject<QVSoundbankController>());
    panel->registerSoundbankWithFilePath(filePathOf(bank));
    ASSERT_EQ(QVSoundbank::getSoundbanks()->getCount(), 1);
    EXPECT_EQ(testUtf8(QVSoundbank::getSoundbankForArchiveAtFilePath(filePathOf(bank))->getTitle()), "Lib");
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // Info.plist and notes.txt are filtered out, just as files that are not sounds are in a folder
    // on disk.
    EXPECT_EQ(names(controller->getSubitemsForBrowserItem(nullptr, filePathOf(bank))), std::vector<std::string>{"Drums"});

    // Rows are taller in a library holding a sound file while overviews are shown.
    panel->registerSoundbankWithFilePath(filePathOf(soundBank));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    controller->setShowsOverview(true);
    const float initial = controller->getInitialRowHeight();
    // a.wav lies at the top level of this library, so its rows are taller. The other library has
    // its only sound inside Drums, which does not count for the top level.
    EXPECT_EQ(controller->getRowHeightForBrowserItem(nullptr, filePathOf(soundBank)), initial + 34);
    EXPECT_EQ(controller->getRowHeightForBrowserItem(nullptr, filePathOf(bank)), initial);
    QVSoundbank::_resetRegistryForTesting();
}

// The identifier in Info.plist decides both whether an archive is registered and which class its
// library gets. Identifiers outside the two special families fall back to QVSoundbank, and an
// archive without one is ignored.
TEST_F(TunebayContentTest, TheLibraryPanelRegistersArchivesByTheirIdentifiersOnly)
{
    struct Case {
        const char* identifier;
        const char* libraryClass;
    } cases[] = {{"com.dunmarrow.tunebay.one", "QVDunmarrowSoundbank"}, {"com.brevantsoftware.tunebay.two", "QVBrevantSoundbank"},
        {"org.example.tunebay.three", "QVSoundbank"}, {nullptr, nullptr}};
    KTRef<QVSoundbankController> panel = KTRef<QVSoundbankController>::adopt(KTNewObject<QVSoundbankController>());
    // Counts the libraries registered so far and also numbers the files: bank0, bank1, bank2 and
    // then bank3-anonymous.
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier ? c.identifier : "no identifier");
        const std::string bank = path(std::string("bank") + std::to_string(expected) + (c.identifier ? "" : "-anonymous") + ".hvs");
        // The anonymous archive has an Info.plist as well, with a title in it, so it is the lack
        // of an identifier that keeps it out and not the lack of the file.
        ASSERT_TRUE(writeBankFile(bank, {{"/Info.plist", c.identifier ? infoPropertyList({{"identifier", c.identifier}}) : infoPropertyList({{"title", "x"}})}}));
        panel->registerSoundbankWithFilePath(filePathOf(bank));
        if (c.identifier)
            ++expected;
        // Asserted for the anonymous archive too, where the count has to stay at 3.
        ASSERT_EQ(QVSoundbank::getSoundbanks()->getCount(), expected);
        if (c.identifier) {
            // A new library is the last in the list, so the last object is the one registered in
            // this round.
            EXPECT_EQ(QVSoundbank::getSoundbanks()->getLastObject()->getClassDescription(),
                KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(c.libraryClass)));
        }
    }
    // The same identifier again re-points the registered library.
    const std::string moved = path("moved.hvs");
    ASSERT_TRUE(writeBankFile(moved, {{"/Info.plist", infoPropertyList({{"identifier", "org.example.tunebay.three"}})}}));
    panel->registerSoundbankWithFilePath(filePathOf(moved));
    // The count stays at 3 because the entry with this identifier is kept and only its file path
    // changes.
    EXPECT_EQ(QVSoundbank::getSoundbanks()->getCount(), 3);
    EXPECT_EQ(posixOf(QVSoundbank::getSoundbankWithIdentifier(KTSTR("org.example.tunebay.three"))->getFilePath()), moved);
    QVSoundbank::_resetRegistryForTesting();
}

} // namespace
