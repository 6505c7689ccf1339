// The main menu: the menu bar led by the application menu of the shipped
// resource, the place of the main menu's own items, key equivalents through
// the bar, and the end of a program without the resource.
#include "KTUITestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Events/PlatformMenus.h"
#include "Support/KTUnshardedScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

void _KTApplicationResetResourceState();

namespace {

// Finds its resources in the framework's own resource folder (or nowhere),
// and records instead of ending the process.
class MainMenuTestApplication : public TestRecordingApplication {
    KT_DECLARE_CLASS(MainMenuTestApplication)
public:
    KTFilePath* getResourceFilePath() override
    {
        return resources.empty() ? nullptr : KTFilePathForSystemPath(resources.c_str());
    }
    void terminate() override { testJournal().push_back("terminate"); }
    void showInfoPanel() override { testJournal().push_back("showInfoPanel"); }
    bool validateActionName(KTString* name) override { return name && std::string(name->getCString()) == "KTNew"; }
    void handleAction(KTAction* action) override { testJournal().push_back(std::string("action ") + action->getName()->getCString()); }
    std::string resources = KT_FRAMEWORK_RESOURCES_DIR;
};
KT_IMPLEMENT_CLASS(MainMenuTestApplication, TestRecordingApplication)

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _KTApplicationResetResourceState();
        testJournal().clear();
    }
    void TearDown() override
    {
        Platform::Menus::shared().setMenuBar(0);
        _KTApplicationResetResourceState();
    }
    ScopedPool pool;
    HeadlessLoopScope loop;
    KTRef<MainMenuTestApplication> application = KTRef<MainMenuTestApplication>::adopt(KTNewObject<MainMenuTestApplication>());
    Platform::Menus& menus = Platform::Menus::shared();
};

TEST_F(MainMenuTest, TheBarStartsWithTheApplicationMenuOfTheShippedResource)
{
    KTMenu* main = application->getMainMenu();
    KTRef<KTMenu> file = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    file->addMenuItem(KTSTR("New"), KTSTR("KTNew"), KTSTR("Command-N"));
    main->addMenuItem(KTSTR("Early"), nullptr);
    main->setupAsMainMenu();
    ASSERT_TRUE(main->isMainMenu());
    const Platform::MenuIdentifier bar = menus.getMenuBar();
    ASSERT_EQ(bar, main->_getPrivate());
    ASSERT_EQ(menus.getItemCount(bar), 2);
    EXPECT_EQ(menus.getItem(bar, 2)->text, "Early");

    const Platform::MenuIdentifier applicationMenu = menus.getItem(bar, 1)->submenu;
    ASSERT_NE(applicationMenu, 0u);
    EXPECT_EQ(menus.getItem(bar, 1)->text, "Zephra");
    ASSERT_EQ(menus.getItemCount(applicationMenu), 5);
    EXPECT_EQ(menus.getItem(applicationMenu, 1)->commandID, 0x61626F75u); // 'abou'
    EXPECT_TRUE(menus.getItem(applicationMenu, 2)->isSeparator);
    EXPECT_EQ(menus.getItem(applicationMenu, 3)->keySymbol, uint32_t(','));
    const Platform::MenuItemRecord* quit = menus.getItem(applicationMenu, 5);
    EXPECT_EQ(quit->commandID, 0x71756974u); // 'quit'
    EXPECT_EQ(quit->keySymbol, uint32_t('q'));
    EXPECT_EQ(quit->modifiers, unsigned(Platform::ControlModifier));

    // The main menu's own items stand at index + 2, when added and when removed.
    main->addMenuItem(KTSTR("File"), nullptr);
    main->getLastItem()->setSubmenu(file.get());
    EXPECT_EQ(menus.getItem(bar, 3)->submenu, file->_getPrivate());
    EXPECT_EQ(menus.getMenuTitle(file->_getPrivate()), "File");
    main->removeItem(main->getItemAtIndex(0));
    ASSERT_EQ(menus.getItemCount(bar), 2);
    EXPECT_EQ(menus.getItem(bar, 1)->submenu, applicationMenu);
    EXPECT_EQ(menus.getItem(bar, 2)->text, "File");

    // Keys of the bar's items: enabled first, then chosen; the Quit item ends the program.
    EXPECT_TRUE(menus.performKeyEquivalent('N', Platform::ControlModifier));
    EXPECT_TRUE(menus.performKeyEquivalent('q', Platform::ControlModifier));
    EXPECT_FALSE(menus.performKeyEquivalent('z', Platform::ControlModifier));
    // The first item of the application menu shows the information panel.
    EXPECT_TRUE(menus.chooseItem(applicationMenu, 1));
    std::vector<std::string> acted;
    for (const std::string& entry : testJournal())
        if (entry.rfind("action", 0) == 0 || entry == "terminate" || entry == "showInfoPanel")
            acted.push_back(entry);
    EXPECT_EQ(acted, (std::vector<std::string>{"action KTNew", "terminate", "showInfoPanel"}));

    // A key description changed later reaches the platform through the update.
    file->getItemAtIndex(0)->setEquivalentKeyDescription(KTSTR("Command-Shift-K"));
    EXPECT_EQ(menus.getItem(file->_getPrivate(), 1)->keySymbol, uint32_t('n'));
    main->updateMainMenuKeyEquivalents();
    EXPECT_EQ(menus.getItem(file->_getPrivate(), 1)->keySymbol, uint32_t('k'));
    EXPECT_EQ(menus.getItem(file->_getPrivate(), 1)->modifiers, unsigned(Platform::ControlModifier | Platform::ShiftModifier));
    main->removeAllItems();
}

TEST_F(MainMenuTest, WithoutTheResourceTheProgramEnds)
{
    KTUnshardedScope unsharded;
    EXPECT_EXIT(
        {
            LogCapture log;
            KTDisableExit();
            application->resources.clear();
            application->getMainMenu()->setupAsMainMenu();
            std::exit(log.contains("No menu bar resource found.") && menus.getMenuBar() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
