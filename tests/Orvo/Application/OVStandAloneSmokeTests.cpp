// The stand-alone instrument on the real GTK backend: it comes up with one
// window titled with the instrument's name, and the window manager's close
// of that window ends the program in order; "About Zephra" in the window's
// menu bar shows the information panel over the instrument panel.
#include "StandAloneTestSupport.h"

#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Panel/OVInfoPanelController.h"
#include "Platform/Events/PlatformMenus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Its resources, the menu bar's among them, in the project's resource folder.
class SmokeStandAloneApplication : public RecordingStandAloneApplication {
public:
    KTFilePath* getResourceFilePath() override { return posixFilePath(ZEPHRA_RESOURCES_DIR); }
};

class StandAloneSmokeTest : public StandAloneTest {
protected:
    StandAloneSmokeTest() { usesDisplay = true; }
    void TearDown() override
    {
        StandAloneTest::TearDown();
        Platform::Menus::shared().setMenuBar(0);
    }
};

// The item of a GTK menu shell with this label, or null.
GtkWidget* smokeMenuItemTitled(GtkWidget* shell, const std::string& label)
{
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* child = children; child && !found; child = child->next)
        if (GTK_IS_MENU_ITEM(child->data) && !GTK_IS_SEPARATOR_MENU_ITEM(child->data)) {
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child->data));
            if (text && label == text)
                found = GTK_WIDGET(child->data);
        }
    g_list_free(children);
    return found;
}

bool hasEntry(const char* entry)
{
    const std::vector<std::string>& journal = standAloneJournal();
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

TEST_F(StandAloneSmokeTest, TheInstrumentShowsOneWindowWhoseCloseEndsTheProgram)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    // A device of the headless audio system, which the test drives: no alert.
    PlatformHeadlessAudioDeviceSettings output;
    output.name = "Test Out";
    audio.addDevice(output);
    application->runsTerminate = true;
    // As the launch does: the window manager's requests reach the framework.
    KTRegisterPlatformEventHandlersIfNeeded(application.get());
    application->awake();

    KTWindow* window = KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow();
    ASSERT_EQ(application->getOpenWindows()->getCount(), 1);
    EXPECT_EQ(display->loop->getPlatformLoop()->getWindowsFrontToBack().size(), 1u);
    EXPECT_EQ(display->loop->getPlatformLoop()->getWindowTitle(window->getPrivate()), "ZephraInstrument");
    GdkWindow* area = showAndDrawWindow(display->loop.get(), window);
    ASSERT_NE(area, nullptr);

    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(gdk_window_get_toplevel(area)));
    putEvent(close);
    EXPECT_TRUE(runUntil([] {
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        return hasEntry("exit");
    }));
    EXPECT_TRUE(hasEntry("terminate"));

    EXPECT_EQ(application->getOpenWindows()->getCount(), 0);
    _KTApplicationResetLaunchState();
}

TEST_F(StandAloneSmokeTest, AboutZephraInTheMenuBarShowsTheInformationPanel)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    PlatformHeadlessAudioDeviceSettings output;
    output.name = "Test Out";
    audio.addDevice(output);
    _KTApplicationResetResourceState();
    application = KTRef<RecordingStandAloneApplication>();
    auto* made = new SmokeStandAloneApplication;
    made->_initNewObject();
    application = KTRef<RecordingStandAloneApplication>::adopt(made);
    KTRegisterPlatformEventHandlersIfNeeded(application.get());
    application->getMainMenu()->setupAsMainMenu();
    application->awake();
    KTWindow* window = KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow();
    GdkWindow* area = showAndDrawWindow(display->loop.get(), window);
    ASSERT_NE(area, nullptr);
    runPendingEvents();
    EXPECT_EQ(window->getRootView()->getSheetController(), nullptr);

    // The application menu leads the window's menu bar; its first item.
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display->loop->getPlatformLoop());
    auto* bar = static_cast<GtkWidget*>(gtkLoop->getWindowMenuBar(window->getPrivate()));
    ASSERT_NE(bar, nullptr);
    GtkWidget* applicationItem = smokeMenuItemTitled(bar, "Zephra");
    ASSERT_NE(applicationItem, nullptr);
    GtkWidget* applicationMenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(applicationItem));
    ASSERT_NE(applicationMenu, nullptr);
    GtkWidget* about = smokeMenuItemTitled(applicationMenu, "About Zephra");
    ASSERT_NE(about, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    runPendingEvents();

    auto* info = KTCast<OVInfoPanelController>(window->getRootView()->getSheetController());
    ASSERT_NE(info, nullptr) << "the information panel runs as the panel's sheet";
    EXPECT_EQ(textOf(info->getLabel()->getTitle()), "ZEPHRA INSTRUMENTS  1.5.1.2");
    _KTApplicationResetLaunchState();
    _KTApplicationResetResourceState();
}

} // namespace
