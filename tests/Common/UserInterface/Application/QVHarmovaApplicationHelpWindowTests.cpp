// What the help beside the program opens: the slide show at the chapter of a
// digit key or one image on with Tab, the help and tutorial windows at the
// left edge of the screen, a manual of the documentation menu as a file
// address the desktop can open; the autoscrolling item while the user has
// scrolled away, and the first blocks of the bug report's description.
#include "FamilyPreferencesTestSupport.h"
#include "KTOpenWindowsTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVPictureViewer.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformLauncher.h"
#include "Platform/Html/PlatformHtmlTestSupport.h"

#include <fstream>

namespace {

std::string helpWindowText(KTObject* value)
{
    auto* string = KTCast<KTString>(value);
    return string ? string->getCString() : "(nil)";
}

// The family application with the version and preferences file a product gives it.
class DescribedFamilyApplication : public SwitchableFamilyApplication {
public:
    KTDictionary* getInfoDictionary() override
    {
        KTDictionary* info = KTDictionary::create();
        info->setObjectForKey(KTSTR("1.5.1"), KTSTR("KTVersionInfo"));
        return info;
    }
    KTFilePath* getPreferencesFilePath() override { return preferencesFile.empty() ? nullptr : pathOf(preferencesFile); }
    static KTFilePath* pathOf(const std::string& file) { return KTFilePathForSystemPath(file.c_str()); }
    // The transport and the current editor's view, as the test sets them.
    bool isPlaying() override { return playing; }
    QVHrmvView* getCurrentHrmvView() override { return currentView; }
    // The shared help window outlives the test: its frame is recorded instead.
    void openOnlineHelpWithWindowFrame(_KTRect frame) override { helpFrames.push_back(frame); }

    std::string preferencesFile;
    bool playing = false;
    QVHrmvView* currentView = nullptr;
    std::vector<_KTRect> helpFrames;
};

class HelpWindowTest : public FamilyPreferencesTest {
protected:
    void SetUp() override
    {
        FamilyPreferencesTest::SetUp();
        // The fixture's application goes first: the program has one.
        application = KTRef<SwitchableFamilyApplication>();
        auto* made = new DescribedFamilyApplication;
        made->_initNewObject();
        application = KTRef<SwitchableFamilyApplication>::adopt(made);
        application->installFolder = folder + "/Zephra";
        Platform::RecordingLauncher::shared().reset();
        windowsBefore = getOpenWindowList();
    }
    void TearDown() override
    {
        // The tutorial windows a test opened close with it.
        closeWindowsOpenedSince(windowsBefore);
        described()->currentView = nullptr;
        application->getMainMenu()->removeAllItems();
        Platform::RecordingLauncher::shared().reset();
        FamilyPreferencesTest::TearDown();
    }
    std::string install(const std::string& relative, const std::string& content = "x")
    {
        const std::string path = folder + "/Zephra/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Four slides; the chapters begin at the first and the third in the
    // order the viewer lists them (the folder's own). Answers that order.
    std::vector<std::string> installSlidesInTwoChapters()
    {
        for (int width : {1, 2, 3, 4})
            writeRedPng(install("Slides/slide" + std::to_string(width) + ".png"), width, 2);
        std::vector<std::string> listed;
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/Zephra/Slides"))
            listed.push_back(entry.path().filename().string());
        install("Slides/Chapters.txt", listed[0] + "\n" + listed[2]);
        return listed;
    }
    DescribedFamilyApplication* described() { return static_cast<DescribedFamilyApplication*>(application.get()); }
    // The key goes to the application; answers whether it took it, and
    // the index of the image the slide show ran with (-1: no show).
    bool press(unsigned short title, int* shownDuringShow)
    {
        *shownDuringShow = -1;
        loop.headless()->queueModalStep([this, shownDuringShow] {
            if (QVPictureViewer* viewer = application->makePictureViewer())
                *shownDuringShow = viewer->getCurrentIndex();
            application->stopModal();
        });
        const char entered[] = {char(title), 0};
        return application->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, text(entered), 0, title));
    }

    std::vector<KTWindow*> windowsBefore;
};

} // namespace

TEST_F(HelpWindowTest, ADigitOpensTheSlideShowAtItsChapterAndTabOneImageOn)
{
    installSlidesInTwoChapters();
    ASSERT_TRUE(application->slideShowHasChapters());
    ASSERT_EQ(application->makePictureViewer()->getImages()->getCount(), 4);
    int shown = -1;
    EXPECT_TRUE(press('1', &shown));
    EXPECT_EQ(shown, 0) << "1 opens chapter 0";
    EXPECT_TRUE(press('\t', &shown));
    EXPECT_EQ(shown, 1) << "Tab opens the show one image on";
    EXPECT_TRUE(press('3', &shown));
    EXPECT_EQ(shown, 1) << "there is no third chapter: the show opens where it stands";
    EXPECT_TRUE(press('2', &shown));
    EXPECT_EQ(shown, 2) << "2 opens chapter 1";
    EXPECT_EQ(loop.headless()->getUnstoppedModalLoopCount(), 0);
}

TEST_F(HelpWindowTest, WithoutSlidesTabOpensNothingAndGoesNoFurther)
{
    int shown = -1;
    EXPECT_TRUE(press('\t', &shown));
    EXPECT_EQ(shown, -1);
    EXPECT_EQ(application->makePictureViewer(), nullptr);
    EXPECT_EQ(loop.headless()->getUnstoppedModalLoopCount(), 0);
}

TEST_F(HelpWindowTest, HelpAndTutorialWindowsOpenAtTheLeftEdge300By768)
{
    application->openOnlineHelp();
    ASSERT_EQ(described()->helpFrames.size(), 1u);
    const _KTRect asked = described()->helpFrames[0];
    EXPECT_EQ(std::vector<float>({asked.x, asked.y, asked.width, asked.height}), std::vector<float>({0, 0, 300, 768}));

    install("Tutorials/Basics/index.html", "<title>Basics</title><p>One</p>");
    KTFilePath* root = application->getTutorialRootPathForTitle(KTSTR("Basics"));
    ASSERT_NE(root, nullptr);
    const int windowsBefore = application->getOpenWindows()->getCount();
    application->openTutorial(root);
    ASSERT_EQ(application->getOpenWindows()->getCount(), windowsBefore + 1);
    auto* window = static_cast<KTWindow*>(application->getOpenWindows()->getLastObject());
    const _KTRect frame = window->getFrame();
    // The screen keeps the window's top below the menu bar.
    EXPECT_EQ(frame.x, 0.0f);
    EXPECT_EQ(frame.width, 300.0f);
    EXPECT_EQ(frame.y + frame.height, 768.0f);
    application->openTutorial(root);
    EXPECT_EQ(application->getOpenWindows()->getCount(), windowsBefore + 1) << "the tutorial's window comes forward again";
    application->openTutorial(nullptr);
    EXPECT_EQ(application->getOpenWindows()->getCount(), windowsBefore + 1);
}

TEST_F(HelpWindowTest, AManualOpensAsAnEscapedFileAddressAndAnItemWithoutAPathOpensNothing)
{
    const std::string manual = install("Docs #2/User Guide.English.pdf");
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    KTAction* action = KTAction::createWithName(KTSTR("openDocumentation"));
    action->setSendingMenuItem(item.get());
    application->openDocumentation(action);
    application->openDocumentation(nullptr);
    EXPECT_TRUE(Platform::RecordingLauncher::shared().getOpenedURIs().empty());

    item->getUserInfo()->setObjectForKey(text(manual.c_str()), KTSTR("posixPath"));
    application->openDocumentation(action);
    std::string escaped;
    for (char c : manual)
        escaped += c == ' ' ? std::string("%20") : c == '#' ? std::string("%23") : std::string(1, c);
    EXPECT_EQ(Platform::RecordingLauncher::shared().getOpenedURIs(), std::vector<std::string>{"file://" + escaped});
}

TEST_F(HelpWindowTest, TheBugReportBeginsWithTheApplicationThenItsPreferencesFile)
{
    described()->preferencesFile = folder + "/Zephra.prefs";
    const std::string report = helpWindowText(application->getBugReportApplicationDescription());
    const std::string expectedStart = "Application:\n\n    1.5.1\n\nPreferences File:\n\n    " + folder + "/Zephra.prefs\n\n";
    EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart) << report;
    EXPECT_EQ(report.find("Error: Creating application bug report failed"), std::string::npos);
}

TEST_F(HelpWindowTest, WhilePlayingScrolledAwayTheAutoscrollingItemShowsUnchecked)
{
    application->setupMainMenu();
    KTMenuItem* item = application->getAutoscrollingMenuItem();
    ASSERT_NE(item, nullptr);
    set("KTFollowCursor", KTNumber::createWithBoolValue(true));
    KTRef<QVHrmvView> view = KTRef<QVHrmvView>::adopt(KTNewObject<QVHrmvView>());
    described()->currentView = view.get();
    struct Case {
        bool playing;
        bool scrolledAway;
        bool checked;
    };
    for (Case c : {Case{false, false, true}, Case{true, false, true}, Case{false, true, true}, Case{true, true, false}}) {
        described()->playing = c.playing;
        if (c.scrolledAway)
            view->disableFollowing();
        else
            view->reenableFollowing();
        application->updateAutoscrollingMenuItem();
        EXPECT_EQ(item->isChecked(), c.checked) << "playing " << c.playing << ", scrolled away " << c.scrolledAway;
    }
    described()->currentView = nullptr;
    application->updateAutoscrollingMenuItem();
    EXPECT_TRUE(item->isChecked()) << "no view: the preference alone";
}
