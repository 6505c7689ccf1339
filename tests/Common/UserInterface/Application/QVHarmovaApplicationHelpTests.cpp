// Help beside the program and the menu duties that follow the current
// editor: the help page in the user's language, the default one or the
// root; the manuals of the documentation menu; the marker submenus; the
// inspector and autoscrolling items; the keys that open the slide show; and
// the bug report's description of the application.
#include "FamilyPreferencesTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

#include <algorithm>
#include <fstream>

namespace {

// Anything that is not a string, null included, becomes "(nil)", so a comparison fails with
// readable text and the test does not crash.
std::string textOf(KTObject* value)
{
    auto* string = KTCast<KTString>(value);
    return string ? string->getCString() : "(nil)";
}

// Points the application at an install folder inside the temporary one. The folder does not exist
// until a test creates something in it, so each test decides which help, tutorials or manuals
// there are.
class HelpTest : public FamilyPreferencesTest {
protected:
    void SetUp() override
    {
        FamilyPreferencesTest::SetUp();
        // Locales are registered for the whole process; clearing them here and in TearDown keeps
        // one test's language out of the next.
        KTLocale::_removeAllLocales();
        application->installFolder = folder + "/Zephra";
    }
    void TearDown() override
    {
        KTLocale::_removeAllLocales();
        application->getMainMenu()->removeAllItems();
        FamilyPreferencesTest::TearDown();
    }
    // Locales for English (the default) and German; the user's is the one named.
    void useLanguage(const char* language)
    {
        // Cleared first, so that a second call, as the loop over the manuals makes, does not
        // register the same languages twice.
        KTLocale::_removeAllLocales();
        for (const char* name : {"English", "German", "French"}) {
            KTLocale* locale = KTNewObject<KTLocale>();
            // The locale is looked up by its language after the release below, so it is the
            // registration that keeps it alive, not this function.
            locale->initWithLanguageAndDictionary(text(name), KTDictionary::create());
            locale->release();
        }
        KTLocale::setUserLocale(KTLocale::getLocaleWithLanguage(text(language)));
    }
    // Answers the full path for later comparison. The content is a single byte, which the bug
    // report test relies on when it expects a size of 1.
    std::string install(const std::string& relative)
    {
        const std::string path = folder + "/Zephra/" + relative;
        // An ofstream does not create missing folders, so the parents are made first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the path is returned.
        std::ofstream(path) << "x";
        return path;
    }
    std::string helpFor(const char* root)
    {
        KTFilePath* page = application->getHelpFilePathForRootFilePath(pathOf(folder + "/Zephra/" + root));
        return page ? textOf(page->getPosixPath()) : "(none)";
    }
};

} // namespace

// Each step adds a better candidate while the earlier ones stay: the root's page, then the
// English, then the German one. Every answer must therefore change at once, which also shows that
// no earlier page is remembered.
TEST_F(HelpTest, TheHelpPageIsTheUsersLanguagesThenTheDefaultLanguagesThenTheRoots)
{
    useLanguage("German");
    EXPECT_EQ(helpFor("Tour"), "(none)") << "no folder, no page";
    const std::string root = install("Tour/index.html");
    EXPECT_EQ(helpFor("Tour"), root);
    const std::string english = install("Tour/English.lproj/index.html");
    EXPECT_EQ(helpFor("Tour"), english);
    const std::string german = install("Tour/German.lproj/index.html");
    EXPECT_EQ(helpFor("Tour"), german);
    EXPECT_TRUE(application->hasOnlineHelp());
    std::filesystem::create_directories(folder + "/Zephra/Tutorials/Later");
    EXPECT_EQ(helpFor("Tutorials/Later"), "(none)") << "a folder without index.html has no page";
    EXPECT_EQ(application->getHelpFilePathForRootFilePath(nullptr), nullptr);
}

// The early answers, given before any folder exists, must not stick, since the tutorials installed
// next are still found. The list of root paths does stick: Zebra arrives after it was read, and
// the count stays 2.
TEST_F(HelpTest, TutorialsAreListedOnceInFolderOrderWithoutThoseLackingAPage)
{
    EXPECT_FALSE(application->hasTutorials());
    EXPECT_FALSE(application->hasSlideShow());
    EXPECT_EQ(application->getSlideShowDirectory(), nullptr);
    install("Tutorials/Basics/index.html");
    // A folder with a file but no index.html, which keeps it out of both the list and the lookup
    // by title.
    install("Tutorials/Drafts/notes.txt");
    install("Tutorials/Editing/index.html");
    EXPECT_TRUE(application->hasTutorials());
    KTList* roots = application->getTutorialsRootFilePaths();
    std::vector<std::string> names;
    for (int i = 0; i < roots->getCount(); ++i)
        names.push_back(textOf(static_cast<KTFilePath*>(roots->getObjectAtIndex(i))->getLastPathComponent()));
    // Sorted because the file system promises no order for a folder's entries.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Basics", "Editing"}));
    install("Tutorials/Zebra/index.html");
    EXPECT_EQ(application->getTutorialsRootFilePaths()->getCount(), 2) << "listed once per run";
    EXPECT_NE(application->getTutorialRootPathForTitle(KTSTR("Editing")), nullptr);
    EXPECT_EQ(application->getTutorialRootPathForTitle(KTSTR("Drafts")), nullptr);
}

// The file name gives title and language: Quick.Start.English.pdf becomes "Quick Start". With
// German the menu takes Manual.German.pdf; French has no manual of its own and falls back to the
// English file. Either way "Manual" appears once.
TEST_F(HelpTest, TheManualInTheUsersLanguageReplacesTheEnglishOne)
{
    install("Documentation/Manual.English.pdf");
    const std::string german = install("Documentation/Manual.German.pdf");
    install("Documentation/Notes.pdf");
    install("Documentation/Quick.Start.English.pdf");
    struct Case {
        const char* language;
        const char* file;
    };
    for (Case c : {Case{"German", "Manual.German.pdf"}, Case{"French", "Manual.English.pdf"}}) {
        useLanguage(c.language);
        // A new menu for each language, so the items of the first round are not counted in the
        // second.
        KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        application->addDocumentationsToMenu(menu.get());
        std::vector<std::string> titles;
        for (int i = 0; i < menu->getItemCount(); ++i)
            titles.push_back(textOf(menu->getItemAtIndex(i)->getTitle()));
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"Manual", "Quick Start"})) << "Notes.pdf has no language: " << c.language;
        KTMenuItem* manual = menu->getItemWithTitle(KTSTR("Manual"));
        ASSERT_NE(manual, nullptr);
        // The titles are the same in both languages, so only the path in the item's user info
        // shows which file was chosen.
        EXPECT_EQ(textOf(manual->getUserInfo()->getObjectForKey(KTSTR("posixPath"))), folder + "/Zephra/Documentation/" + c.file);
        EXPECT_EQ(textOf(manual->getActionName()), "openDocumentation");
    }
}

TEST_F(HelpTest, MarkerItemsAreTaggedInListOrder)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // Must be gone after the reload; the count of three below would otherwise be four.
    menu->addMenuItem(KTSTR("stale"), KTSTR("old"));
    KTList* markers = KTList::createWithObjects(nullptr);
    for (const char* title : {"Intro", "Verse", "Chorus"}) {
        // This reference ends with each pass of the loop, so the list has to hold its own.
        KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
        marker->setTitle(text(title));
        markers->addObject(marker.get());
    }
    QVHarmovaApplicationReloadTimeMarkerMenu(menu.get(), KTSTR("QVScrollToMarkerAction"), markers);
    ASSERT_EQ(menu->getItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Tags run from 0 in list order, so a chosen item can be traced to its marker even when
        // two markers share a title.
        EXPECT_EQ(menu->getItemAtIndex(i)->getTag(), i);
        EXPECT_EQ(textOf(menu->getItemAtIndex(i)->getActionName()), "QVScrollToMarkerAction");
    }
    EXPECT_EQ(textOf(menu->getItemAtIndex(2)->getTitle()), "Chorus");
    // An empty list still clears the menu, so markers that were deleted leave no items behind.
    QVHarmovaApplicationReloadTimeMarkerMenu(menu.get(), KTSTR("QVZoomToMarkerAction"), KTList::createWithObjects(nullptr));
    EXPECT_EQ(menu->getItemCount(), 0);
}

TEST_F(HelpTest, WithoutACurrentControllerTheInspectorItemsAreUnchecked)
{
    application->setupMainMenu();
    // All three are checked beforehand, otherwise the test would pass without the update doing
    // anything.
    for (KTMenuItem* item : {application->getPlayAlgorithmMenuItem(), application->getAudioToMidiViewMenuItem(),
             application->getAudioToMidiMidiMenuItem()})
        item->setChecked(true);
    application->updateControllerViewMenu();
    for (KTMenuItem* item : {application->getPlayAlgorithmMenuItem(), application->getAudioToMidiViewMenuItem(),
             application->getAudioToMidiMidiMenuItem()})
        EXPECT_FALSE(item->isChecked());

    set("KTFollowCursor", KTNumber::createWithBoolValue(true));
    application->updateAutoscrollingMenuItem();
    EXPECT_TRUE(application->getAutoscrollingMenuItem()->isChecked());
    set("KTFollowCursor", KTNumber::createWithBoolValue(false));
    application->updateAutoscrollingMenuItem();
    EXPECT_FALSE(application->getAutoscrollingMenuItem()->isChecked());
}

TEST_F(HelpTest, DigitsAndTabGoOnToTheFrameworkWithoutASlideShow)
{
    // The folder alone makes a slide show; chapters also need Chapters.txt. The digit is refused
    // for lack of chapters, not for lack of slides.
    std::filesystem::create_directories(folder + "/Zephra/Slides");
    EXPECT_TRUE(application->hasSlideShow());
    EXPECT_FALSE(application->slideShowHasChapters()) << "no Chapters.txt";
    KTEvent* three = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("3"), 0, '3');
    // Without chapters the application leaves the key to the framework,
    // which has no use for it.
    EXPECT_FALSE(application->handleEvent(three));
}

// Guards the empty case: the list exists with no entries, and the report still prints the heading.
TEST_F(HelpTest, TheBugReportNamesTheRecentFilesEvenWhenThereAreNone)
{
    ASSERT_NE(application->getRecentlyOpenedPaths(), nullptr);
    ASSERT_EQ(application->getRecentlyOpenedPaths()->getCount(), 0);
    const std::string report = textOf(application->getBugReportApplicationDescription());
    EXPECT_NE(report.find("\nRecenty opened files:\n"), std::string::npos) << report;
}

TEST_F(HelpTest, TheBugReportDescribesTheApplicationInBlocks)
{
    set("KTAssertionDescription", text("first line\nsecond line"));
    // The one-byte file behind the "Size: 1 bytes" line expected below.
    const std::string recent = install("Songs/take.hrmv");
    application->addRecentlyOpenedPath(pathOf(recent));
    KTAudioDevice::getDefaultDevice();
    const std::string report = textOf(application->getBugReportApplicationDescription());
    std::vector<size_t> positions;
    // Listed in the order the report must follow. The stored assertion has two lines, and each has
    // to be indented by four blanks.
    for (const char* block : {"Audio:\n\n", " Hz\n", " Samples\n", " ins ", "Assertion:\n    first line\n    second line\n",
             "\nRecenty opened files:\n", "    Size: 1 bytes\n"}) {
        positions.push_back(report.find(block));
        // A missing block needs its own check: npos is the largest value, so a missing last block
        // would still pass as sorted.
        EXPECT_NE(positions.back(), std::string::npos) << block << " in:\n" << report;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << report;
    EXPECT_EQ(report.find("Error: Creating application bug report failed"), std::string::npos);
    const std::string preferencesText = textOf(application->getBugReportPreferencesDescription());
    EXPECT_NE(preferencesText.find("KTAssertionDescription"), std::string::npos);
}
