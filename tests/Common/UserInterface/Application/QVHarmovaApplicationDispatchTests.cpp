// The family commands that open pages and files with the desktop: the
// maker's pages, the update check, the trade association, the manual beside
// the program (escaped once, whatever its folder is called) and the
// documentation menu's files; and the toggles that pass on without their item.
#include "FamilyPreferencesTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Events/PlatformLauncher.h"

#include <fstream>

namespace {

class FamilyDispatchTest : public FamilyPreferencesTest {
protected:
    void SetUp() override
    {
        FamilyPreferencesTest::SetUp();
        Platform::RecordingLauncher::shared().reset();
        application->installFolder = folder + "/Zephra #1";
    }
    void TearDown() override
    {
        Platform::RecordingLauncher::shared().reset();
        FamilyPreferencesTest::TearDown();
    }
    void send(const char* name, KTMenuItem* item = nullptr)
    {
        KTAction* action = KTAction::createWithName(text(name));
        if (item)
            action->setSendingMenuItem(item);
        application->handleAction(action);
    }
    std::vector<std::string> opened() { return Platform::RecordingLauncher::shared().getOpenedURIs(); }
    void install(const std::string& relative)
    {
        const std::string path = application->installFolder + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "%PDF";
    }
    // What the desktop is handed for the install folder plus relative: escaped once.
    std::string fileURI(const std::string& relative)
    {
        std::string uri = "file://";
        for (char c : application->installFolder + "/" + relative) {
            if (c == ' ')
                uri += "%20";
            else if (c == '#')
                uri += "%23";
            else
                uri += c;
        }
        return uri;
    }
};

TEST_F(FamilyDispatchTest, TheMakersPagesAndTheTradeAssociationReachTheDesktop)
{
    for (const char* name : {"QVOpenBrevantWebSiteAction", "QVOpenSupportWebSiteAction", "QVOpenFAQWebSiteAction", "QVOpenIMSTAWebSiteAction"})
        send(name);
    const std::vector<std::string> expected = {"https://www.brevant.com/cms/index.php?L=0", "https://www.brevant.com/cms/index.php?id=support&L=0",
        "https://www.brevant.com/cms/index.php?id=faq&L=0", "https://www.imsta.org"};
    EXPECT_EQ(opened(), expected);
}

TEST_F(FamilyDispatchTest, TheUpdateCheckNamesTitleAndVersionWithoutBlanks)
{
    send("QVOpenUpdatesWebSiteAction");
    std::string title = application->getTitle() ? application->getTitle()->getCString() : "";
    std::erase(title, ' ');
    const std::string expected = "https://www.brevant.com/support/updateCheck/" + title
        + std::to_string(QVHarmovaApplication::getVersionNumber()->getIntValue()) + ".html";
    EXPECT_EQ(opened(), std::vector<std::string>{expected});
}

TEST_F(FamilyDispatchTest, TheManualIsAFileOrAFolderHoldingManualPdf)
{
    send("QVShowManualAction");
    EXPECT_TRUE(opened().empty()) << "a missing manual opens nothing";
    install("Manual/Manual.pdf");
    send("QVShowManualAction");
    EXPECT_EQ(opened(), std::vector<std::string>{fileURI("Manual/Manual.pdf")});
}

TEST_F(FamilyDispatchTest, TheDocumentationMenuOpensItsFileEscapedOnce)
{
    install("Documentation/English/User Guide #2.pdf");
    KTMenuItem* item = KTMenuItem::createWithParameters(text("User Guide"), text("openDocumentation"));
    item->getUserInfo()->setObjectForKey(text((application->installFolder + "/Documentation/English/User Guide #2.pdf").c_str()), text("posixPath"));
    send("openDocumentation", item);
    send("openDocumentation");
    EXPECT_EQ(opened(), std::vector<std::string>{fileURI("Documentation/English/User Guide #2.pdf")}) << "without its item nothing opens";
}

TEST_F(FamilyDispatchTest, ItemTogglesWithoutTheirItemGoOnToTheFramework)
{
    // The framework ends an unhandled name with its log line; the toggles
    // without their menu item change no preference.
    send("QVToggleAutoscrollingAction");
    send("QVToggleShouldSelectGroupAction");
    EXPECT_EQ(stored("KTFollowCursor"), nullptr);
    EXPECT_EQ(stored("KTShouldSelectNoteGroups"), nullptr);
}

} // namespace
