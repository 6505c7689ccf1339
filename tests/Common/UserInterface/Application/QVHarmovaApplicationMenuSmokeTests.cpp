// The family's menu bar over a real GTK window: the eight menus after the
// application menu, Control-Shift-B sending the Tunebay action through the
// File menu's accelerator, and Control-comma opening the preferences window
// on its "Hardware" pane. Needs a display (CI gives it a virtual one);
// without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Events/PlatformMenus.h"
#include "Platform/Midi/PlatformMidi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Key presses sent through a real GTK window show that the menu bar's accelerators act. The test
// builds the family's menus, reads them back from the platform's menu records, then shows a window
// whose first responder records what it is sent. One key press must arrive there as an action, and
// another must open the preferences window on its expected pane. Shared audio, MIDI, preferences
// and menu state is replaced before the application is created and reset once its references are
// gone.
void _KTApplicationResetResourceState();

class SmokeFamilyApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(SmokeFamilyApplication)
public:
    KTFilePath* getResourceFilePath() override { return KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR); }
};
KT_IMPLEMENT_CLASS(SmokeFamilyApplication, QVHarmovaApplication)

// The window's first responder: takes every action the menus send.
class SmokeMenuBarResponder : public KTResponder {
    // Actions stop here: they are recorded by name and not passed on, so a test can compare
    // exactly what the menus sent.
    KT_DECLARE_CLASS(SmokeMenuBarResponder)
public:
    // Accepting every name keeps validation from turning down a command that has no document
    // behind it.
    bool validateActionName(KTString*) override { return true; }
    void handleAction(KTAction* action) override { received.push_back(action->getName()->getCString()); }
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(SmokeMenuBarResponder, KTResponder)

namespace {

// Sends a key press without a release, which is enough for an accelerator. The text must be a
// single byte, because the event's length is fixed at 1.
void pressKey(Platform::GtkEventLoop* gtkLoop, KTWindow* window, guint keyval, guint state, const char* text)
{
    // The event goes to the top-level window, since that is where GTK looks up accelerators before
    // the focused widget sees the key.
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(window->getPrivate())));
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    // The event owns what it points to: gdk_event_free drops this reference and frees the string
    // below, so both must be the event's own.
    key->key.window = GDK_WINDOW(g_object_ref(top));
    key->key.send_event = TRUE;
    key->key.time = GDK_CURRENT_TIME;
    key->key.keyval = keyval;
    key->key.state = state;
    key->key.string = g_strdup(text);
    key->key.length = 1;
    // GDK events carry the device they come from; a hand-made one has to be given the seat's
    // keyboard.
    gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(top))));
    gtk_main_do_event(key);
    gdk_event_free(key);
}

TEST(QVHarmovaApplicationMenuSmokeTest, TheMenuBarShowsTheEightMenusAndItsKeysAct)
{
    KTScopedAutoreleasePool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    char pattern[] = "/tmp/zephra-menu-smoke-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    PlatformHeadlessAudioSystem audio;
    PlatformAudioSystem::setDefault(&audio);
    KTAudioDevice::_resetDevices();
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
    KTPreferences::_resetDefaultPreferences();
    // With a fresh file no stored choice from the user's own preferences can change the menus or
    // the pane that opens.
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/smoke.prefs").c_str()));
    KTPreferencesPanel::_resetDefaultPreferencesController();
    KTActionPool::_resetActionPool();
    KTShortCutHandler::_resetDefaultShortCutHandler();
    _KTApplicationResetResourceState();
    {
        KTRef<SmokeFamilyApplication> application = KTRef<SmokeFamilyApplication>::adopt(KTNewObject<SmokeFamilyApplication>());
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
        application->getMainMenu()->setupAsMainMenu();
        KTRef<QVPreferences> preferences = KTRef<QVPreferences>::adopt(KTNewObject<QVPreferences>());
        preferences->setupUserActions();
        preferences->installPreferenceControllers();
        // The main menu is filled only now, after setupAsMainMenu has made it the platform's menu
        // bar and the panes have stored their defaults.
        application->setupMainMenu();

        Platform::Menus& menus = Platform::Menus::shared();
        const Platform::MenuIdentifier bar = menus.getMenuBar();
        // Identifier 0 means that no menu bar is set, which is also how the test clears it at the
        // end.
        ASSERT_NE(bar, 0u);
        std::vector<std::string> titles;
        // Platform positions count from 1.
        for (int i = 1; i <= menus.getItemCount(bar); ++i)
            titles.push_back(menus.getItem(bar, i)->text);
        // The platform's bar has nine titles, because the application menu comes first; the
        // family's own eight follow it.
        EXPECT_EQ(titles, (std::vector<std::string>{"Zephra", "File", "Edit", "Definition", "View", "Navigation", "MIDI", "Window", "Help"}))
            << "after the application menu";
        Platform::MenuIdentifier found = 0;
        int position = -1;
        KTMenuKeyEquivalent browserKey;
        // Key descriptions say Command where this platform uses the Control key, so
        // "Command-Shift-b" is the key pressed below as Control and Shift with B.
        ASSERT_TRUE(KTGetMenuKeyEquivalentForKeyDescription(KTSTR("Command-Shift-b"), browserKey));
        // Only whether an item has this key matters here; the menu and position found are not
        // checked.
        EXPECT_TRUE(menus.findKeyEquivalent(browserKey.keySymbol, browserKey.modifiers, found, position))
            << "Control-Shift-B is the Tunebay item's key";

        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(240, 160));
        KTRef<SmokeMenuBarResponder> responder = KTRef<SmokeMenuBarResponder>::adopt(KTNewObject<SmokeMenuBarResponder>());
        window->orderFront();
        window->setFirstResponder(responder.get());
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        // The window has to be on the display before keys are sent to it.
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gtk_widget_get_window(area)); }));
        runPendingEvents();

        // With Shift held a keyboard reports the capital letter, hence GDK_KEY_B and not
        // GDK_KEY_b.
        pressKey(gtkLoop, window.get(), GDK_KEY_B, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "B");
        runUntil([&] { return !responder->received.empty(); });
        // Comparing the whole list also fails if the press has sent a second action by then.
        EXPECT_EQ(responder->received, std::vector<std::string>{"QVShowFileBrowserAction"});

        // The responder only records actions, so the preferences window can open only if the
        // command is handled somewhere else.
        pressKey(gtkLoop, window.get(), GDK_KEY_comma, GDK_CONTROL_MASK, ",");
        KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
        // The panel may have no window until it is first shown, so the pointer is tested before
        // visibility, and again before closing.
        EXPECT_TRUE(runUntil([&] { return panel->getWindow() && panel->getWindow()->isVisible(); }));
        KTList* groups = panel->getGroupTitles();
        // An empty list would make the index below invalid, so the test stops here in that case.
        ASSERT_GT(groups->getCount(), 0);
        EXPECT_STREQ(static_cast<KTString*>(groups->getObjectAtIndex(panel->getCurrentGroupIndex()))->getCString(), "Hardware");

        // The panel is shared, so its window is closed before the controller is reset below.
        if (panel->getWindow())
            panel->getWindow()->close();
        window->close();
        // The notification centre is shared too; the observer is removed while it still exists.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(preferences.get(), nullptr, nullptr);
        application->getMainMenu()->removeAllItems();
    }
    Platform::Menus::shared().setMenuBar(0);
    KTPreferencesPanel::_resetDefaultPreferencesController();
    KTActionPool::_resetActionPool();
    KTShortCutHandler::_resetDefaultShortCutHandler();
    // The device is detached from the long-lived time manager first, then the devices are reset,
    // and only then is the local audio system withdrawn as the default.
    KTAudioTimeManager::getTimeManager()->setAudioDevice(nullptr);
    KTAudioDevice::_resetDevices();
    PlatformAudioSystem::setDefault(nullptr);
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTPreferences::_resetDefaultPreferences();
    _KTApplicationResetResourceState();
    std::filesystem::remove_all(folder);
}

} // namespace
