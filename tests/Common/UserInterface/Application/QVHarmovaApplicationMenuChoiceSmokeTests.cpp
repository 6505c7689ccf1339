// Family commands chosen from the real GTK menu bar with synthetic pointer
// events: View › SMPTE Type › "30" checks that item only and stores the
// type, and Help › "Check for Updates" hands the update page to the
// (recording) desktop. Needs a display (CI gives it a virtual one); without
// one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTWorkspace.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Events/PlatformLauncher.h"
#include "Platform/Events/PlatformMenus.h"
#include "Platform/Midi/PlatformMidi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Synthetic pointer events go through GTK to prove that a click on a menu item reaches the
// application and has its effect. Small helpers find an item by its label, locate the window that
// takes its input, click it and wait for its submenu; the test chains them from the menu bar
// inwards. The window's first responder passes actions to the application, which changes the SMPTE
// type or opens the update page. Audio, MIDI, preferences and the launcher are shared by the whole
// process, so the test replaces them before it creates the application and resets them after its
// references are gone.
void _KTApplicationResetResourceState();

// Resources come from the directory the build names in ZEPHRA_RESOURCES_DIR, so finding them does
// not depend on where the test program lies.
class MenuChoiceFamilyApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(MenuChoiceFamilyApplication)
public:
    KTFilePath* getResourceFilePath() override { return KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR); }
};
KT_IMPLEMENT_CLASS(MenuChoiceFamilyApplication, QVHarmovaApplication)

// The window's first responder with nothing of its own: every action goes on
// to the application, as at the end of a document window's chain.
class MenuChoiceForwardingResponder : public KTResponder {
    KT_DECLARE_CLASS(MenuChoiceForwardingResponder)
public:
    bool validateActionName(KTString* name) override { return KTApplication::getApplication()->validateActionName(name); }
    void handleAction(KTAction* action) override { KTApplication::getApplication()->handleAction(action); }
};
KT_IMPLEMENT_CLASS(MenuChoiceForwardingResponder, KTResponder)

namespace {

// The item of the menu shell with that label, or null.
GtkWidget* menuChoiceItemLabelled(GtkWidget* shell, const char* label)
{
    // The label must match exactly, and the first match wins. The widget returned still belongs to
    // the shell, so callers must not free it or use it after the menu is rebuilt.
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* child = children; child && !found; child = child->next)
        if (GTK_IS_MENU_ITEM(child->data)) {
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child->data));
            if (text && std::strcmp(text, label) == 0)
                found = GTK_WIDGET(child->data);
        }
    // gtk_container_get_children hands over the list but not the widgets in it, so only the list
    // is freed.
    g_list_free(children);
    return found;
}

// A menu item takes the pointer through its own input window.
GdkWindow* menuChoiceEventWindow(GtkWidget* item)
{
    GdkWindow* parent = gtk_widget_get_window(item);
    // The peeked list belongs to GDK and must not be freed. GTK records the owning widget as a
    // window's user data, which is how the item's window is told from those of its neighbours.
    for (GList* child = gdk_window_peek_children(parent); child; child = child->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
        if (owner == item)
            return GDK_WINDOW(child->data);
    }
    // Without a window of its own the item is reached through its parent's, and menuChoiceClick
    // then has to add the item's offset.
    return parent;
}

// Event times a second apart: menus take a release within half a second of
// their opening press for the end of a quick click, not for a choice.
guint32 menuChoiceNextTime()
{
    // The counter is static, so time keeps rising from one click to the next within the process;
    // the first value handed out is 101000.
    static guint32 time = 100000;
    return time += 1000;
}

// Moves onto the item and clicks it, as the user's pointer would: a quick
// click on an item with a submenu leaves the submenu open.
void menuChoiceClick(GtkWidget* item)
{
    // Only an item with a submenu gets the quick click. A plain item needs the slow one, or its
    // release would not count as a choice.
    const bool quick = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) != nullptr;
    GdkWindow* window = menuChoiceEventWindow(item);
    GtkAllocation allocation;
    gtk_widget_get_allocation(item, &allocation);
    // Coordinates are relative to the window that gets the event. For an item at x 40 and 60 wide,
    // the middle is 30 in its own window but 70 in the parent's.
    const bool own = window != gtk_widget_get_window(item);
    const int x = (own ? 0 : allocation.x) + allocation.width / 2;
    const int y = (own ? 0 : allocation.y) + allocation.height / 2;
    guint32 pressTime = 0;
    // The order is that of a real pointer: the item is entered and moved over before the button
    // goes down, so the menu has it selected when the press arrives.
    for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = nullptr;
        if (type == GDK_ENTER_NOTIFY) {
            event = gdk_event_new(GDK_ENTER_NOTIFY);
            // gdk_event_free drops a reference to the window, so the event must hold one of its
            // own.
            event->crossing.window = GDK_WINDOW(g_object_ref(window));
            event->crossing.send_event = TRUE;
            event->crossing.time = GDK_CURRENT_TIME;
            event->crossing.x = x;
            event->crossing.y = y;
            event->crossing.mode = GDK_CROSSING_NORMAL;
            event->crossing.detail = GDK_NOTIFY_ANCESTOR;
            // GTK asks an event for its device when handling menus and grabs, and a hand-made
            // event has none until it is set.
            gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
        } else {
            // A real release still reports the button as held in its state, hence the mask for
            // that type only.
            event = createPointerEvent(type, window, x, y, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
        }
        // The time has to be written through the union member that fits the event type. For a
        // first click the press falls at 103000; the release follows at 103050 when quick and at
        // 104000 otherwise, on either side of the half-second limit.
        if (type == GDK_MOTION_NOTIFY)
            event->motion.time = menuChoiceNextTime();
        else if (type == GDK_ENTER_NOTIFY)
            event->crossing.time = menuChoiceNextTime();
        else
            event->button.time = quick && type == GDK_BUTTON_RELEASE ? pressTime + 50 : (pressTime = menuChoiceNextTime());
        // The event is dispatched at once, without passing through the display server, so the
        // handlers have run when this returns.
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The submenu of the item once it shows.
GtkWidget* menuChoiceOpenSubmenu(GtkWidget* item)
{
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    // Besides being mapped, the menu must have no events left to handle, so that its items are
    // laid out before the next click measures them.
    if (submenu)
        runUntil([&] { return gtk_widget_get_mapped(submenu) && !gtk_events_pending(); });
    // Null covers both an item without a submenu and a submenu that did not open in time, so
    // callers need one assertion.
    return submenu && gtk_widget_get_mapped(submenu) ? submenu : nullptr;
}

TEST(QVHarmovaApplicationMenuChoiceSmokeTest, SmpteThirtyAndTheUpdateCheckAreChosenWithThePointer)
{
    KTScopedAutoreleasePool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zephra-menu-choice-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    PlatformHeadlessAudioSystem audio;
    // The default is a pointer to a local object, so it has to be cleared again before this
    // function returns.
    PlatformAudioSystem::setDefault(&audio);
    KTAudioDevice::_resetDevices();
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
    KTPreferences::_resetDefaultPreferences();
    // The new folder holds no preferences file, so the menus start as on a first launch and
    // nothing is written to the user's own preferences.
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/choice.prefs").c_str()));
    KTPreferencesPanel::_resetDefaultPreferencesController();
    KTActionPool::_resetActionPool();
    KTShortCutHandler::_resetDefaultShortCutHandler();
    _KTApplicationResetResourceState();
    KTWorkspace::setRecordsRequests(true);
    // Exactly one opened address is expected at the end, so earlier recordings must go.
    Platform::RecordingLauncher::shared().reset();
    {
        KTRef<MenuChoiceFamilyApplication> application = KTRef<MenuChoiceFamilyApplication>::adopt(KTNewObject<MenuChoiceFamilyApplication>());
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
        application->getMainMenu()->setupAsMainMenu();
        KTRef<QVPreferences> preferences = KTRef<QVPreferences>::adopt(KTNewObject<QVPreferences>());
        preferences->setupUserActions();
        // The panes store defaults that the menu reads for its check marks, so they are installed
        // before setupMainMenu.
        preferences->installPreferenceControllers();
        application->setupMainMenu();

        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(320, 160));
        KTRef<MenuChoiceForwardingResponder> responder
            = KTRef<MenuChoiceForwardingResponder>::adopt(KTNewObject<MenuChoiceForwardingResponder>());
        window->orderFront();
        window->setFirstResponder(responder.get());
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        // The area's window cannot take events until it is viewable on the display.
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gtk_widget_get_window(area)); }));
        GtkWidget* bar = static_cast<GtkWidget*>(gtkLoop->getWindowMenuBar(window->getPrivate()));
        ASSERT_NE(bar, nullptr);
        // GTK gives a widget a height of 1 before its first layout, so only a greater height shows
        // that the bar has been laid out.
        ASSERT_TRUE(runUntil([&] { return gtk_widget_get_visible(bar) && gtk_widget_get_allocated_height(bar) > 1; }));
        runPendingEvents();
        giveFocusTo(gtk_widget_get_window(area));

        GtkWidget* view = menuChoiceItemLabelled(bar, "View");
        ASSERT_NE(view, nullptr);
        menuChoiceClick(view);
        GtkWidget* viewMenu = menuChoiceOpenSubmenu(view);
        ASSERT_NE(viewMenu, nullptr) << "the View menu opens";
        GtkWidget* smpte = menuChoiceItemLabelled(viewMenu, "SMPTE Type");
        ASSERT_NE(smpte, nullptr);
        menuChoiceClick(smpte);
        GtkWidget* smpteMenu = menuChoiceOpenSubmenu(smpte);
        ASSERT_NE(smpteMenu, nullptr) << "the SMPTE Type menu opens";
        GtkWidget* thirty = menuChoiceItemLabelled(smpteMenu, "30");
        ASSERT_NE(thirty, nullptr);
        menuChoiceClick(thirty);
        EXPECT_TRUE(runUntil([&] { return application->getSmpteType() == 3; }));
        KTMenu* types = application->getSmpteMenu();
        ASSERT_NE(types, nullptr);
        // A first launch checks item 0, so this shows both that the mark moved to item 3 and that
        // the old one was cleared.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(types->getItemAtIndex(i)->isChecked(), i == 3) << i;
        EXPECT_EQ(KTPreferences::getDefaultPreferences()->getIntValueForKey(KTSTR("QVSmpteType")), 3);
        // An open menu holds the pointer grab and would take the click meant for Help, so the menu
        // has to close first.
        runUntil([&] { return !gtk_widget_get_mapped(smpteMenu) && !gtk_events_pending(); });

        GtkWidget* help = menuChoiceItemLabelled(bar, "Help");
        ASSERT_NE(help, nullptr);
        menuChoiceClick(help);
        GtkWidget* helpMenu = menuChoiceOpenSubmenu(help);
        ASSERT_NE(helpMenu, nullptr) << "the Help menu opens";
        GtkWidget* updates = menuChoiceItemLabelled(helpMenu, "Check for Updates");
        ASSERT_NE(updates, nullptr);
        menuChoiceClick(updates);
        // This must name the launcher's own list and not a copy, or the wait below would never see
        // the address arrive.
        const auto& opened = Platform::RecordingLauncher::shared().getOpenedURIs();
        EXPECT_TRUE(runUntil([&] { return !opened.empty(); }));
        ASSERT_EQ(opened.size(), 1u);
        // rfind with position 0 matches only at the start, so whatever follows the page's path may
        // vary.
        EXPECT_EQ(opened[0].rfind("https://www.brevant.com/support/updateCheck/", 0), 0u) << opened[0];

        window->close();
        // The preferences object observes notifications, so it is taken off the centre while it is
        // still alive.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(preferences.get(), nullptr, nullptr);
        application->getMainMenu()->removeAllItems();
    }
    KTWorkspace::setRecordsRequests(false);
    Platform::RecordingLauncher::shared().reset();
    Platform::Menus::shared().setMenuBar(0);
    KTPreferencesPanel::_resetDefaultPreferencesController();
    KTActionPool::_resetActionPool();
    KTShortCutHandler::_resetDefaultShortCutHandler();
    // The time manager outlives the test, so it lets go of its device before the devices are
    // reset.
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
