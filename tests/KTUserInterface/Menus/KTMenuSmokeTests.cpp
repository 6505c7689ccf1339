// Menus over real GTK windows: the menu bar above a document window's content,
// a pop-up menu tracked through synthetic pointer events on its own window,
// and Control-Q acting through the application menu. Needs a display (CI gives
// it a virtual one); without one the test is skipped, never passed.
#include "Views/KTViewTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Events/PlatformMenus.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// Declared by hand, since the test calls it on both sides of its application: once before the
// application is made and once after its scope has ended.
void _KTApplicationResetResourceState();

namespace {

class SmokeMenuApplication : public TestRecordingApplication {
    KT_DECLARE_CLASS(SmokeMenuApplication)
public:
    KTFilePath* getResourceFilePath() override { return KTFilePathForSystemPath(KT_FRAMEWORK_RESOURCES_DIR); }
    // Records the call and ends nothing, so the test runs on and can read the journal after
    // Control-Q.
    void terminate() override { journal.push_back("terminate"); }
    std::vector<std::string> journal;
};
KT_IMPLEMENT_CLASS(SmokeMenuApplication, TestRecordingApplication)

class SmokeMenuResponder : public KTResponder {
    KT_DECLARE_CLASS(SmokeMenuResponder)
public:
    // Accepts any name, so no menu item is turned off for want of a responder while this one has
    // the focus.
    bool validateActionName(KTString*) override { return true; }
    void handleAction(KTAction* action) override { received.push_back(action->getName()->getCString()); }
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(SmokeMenuResponder, KTResponder)

GdkEvent* pointerEvent(GdkEventType type, GdkWindow* window, int x, int y)
{
    // GDK's state describes the buttons just before the event: at a release button 1 is still
    // down, at a press or a motion it is not yet.
    return createPointerEvent(type, window, x, y, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
}

// Shared between the test and its timer callback. It lives on the test's stack, so the timer must
// be gone before the test's scope ends; sent tells the test which side removes the timer.
struct Tracking {
    Platform::GtkEventLoop* loop;
    // Measured from the top of the pop-up's drawing area, not from the screen.
    int secondItemY;
    bool sent = false;
};

// Runs inside the pop-up's tracking loop: moves onto the second item and clicks it.
gboolean clickSecondItem(gpointer data)
{
    auto* tracking = static_cast<Tracking*>(data);
    // Front to back, so with several candidates the frontmost visible pop-up gets the click.
    for (Platform::WindowIdentifier identifier : tracking->loop->getWindowsFrontToBack()) {
        if (tracking->loop->getWindowTitle(identifier) != "Menu" || !tracking->loop->isWindowVisible(identifier))
            continue;
        GtkWidget* area = static_cast<GtkWidget*>(tracking->loop->getWindowDrawingArea(identifier));
        GdkWindow* window = area ? gtk_widget_get_window(area) : nullptr;
        // A pop-up that exists but is not mapped yet cannot take the events; the timer stays and
        // tries again 20 milliseconds later.
        if (!window || !gdk_window_is_viewable(window))
            return G_SOURCE_CONTINUE;
        // The motion comes first so that the item is under the pointer before the press. Each
        // event is dispatched directly, not queued, so all three are handled before this callback
        // returns.
        for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = pointerEvent(type, window, 10, tracking->secondItemY);
            gtk_main_do_event(event);
            // gtk_main_do_event does not take the event over, so it is freed here.
            gdk_event_free(event);
        }
        // Set together with the removal of the timer: the test must not remove a source that is
        // already gone, which GLib reports as an error.
        tracking->sent = true;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Ends a tracking loop that the events never reached, so a failure cannot hang.
gboolean giveUp(gpointer data)
{
    Platform::InputEvent deactivated;
    deactivated.kind = Platform::InputEvent::ApplicationDeactivated;
    static_cast<Platform::GtkEventLoop*>(data)->deliverInput(deactivated);
    return G_SOURCE_REMOVE;
}

TEST(KTMenuSmokeTest, APopUpMenuIsTrackedAndControlQQuits)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    _KTApplicationResetResourceState();
    {
        // This inner scope releases the application, the window and the menus before the shared
        // menu bar is cleared and the resource state is reset below.
        KTRef<SmokeMenuApplication> application = KTRef<SmokeMenuApplication>::adopt(KTNewObject<SmokeMenuApplication>());
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
        application->getMainMenu()->setupAsMainMenu();
        // Zero stands for no menu bar; the end of the test puts it back.
        ASSERT_NE(Platform::Menus::shared().getMenuBar(), 0u);

        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(240, 160));
        KTRef<SmokeMenuResponder> responder = KTRef<SmokeMenuResponder>::adopt(KTNewObject<SmokeMenuResponder>());
        window->orderFront();
        // The pop-up's items have no responder of their own, so their actions go to the first
        // responder of the key window, where this one records them.
        window->setFirstResponder(responder.get());
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        // Mapping a window finishes only when the display's events are handled, so the loop has to
        // run until the window can be seen.
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gtk_widget_get_window(area)); }));
        runPendingEvents();
        // The bar stands above the content, which keeps its size.
        GtkWidget* bar = static_cast<GtkWidget*>(gtkLoop->getWindowMenuBar(window->getPrivate()));
        ASSERT_NE(bar, nullptr);
        // GTK gives a widget without a layout a height of 1, so anything above 1 proves that the
        // bar was really laid out.
        EXPECT_TRUE(runUntil([&] { return gtk_widget_get_visible(bar) && gtk_widget_get_allocated_height(bar) > 1; }));
        // The 160 is the content height asked for above: the bar's height must be added to the
        // window, not taken from the content.
        EXPECT_TRUE(runUntil([&] { return gtk_widget_get_allocated_height(area) == 160; }));
        GtkAllocation barAllocation, areaAllocation;
        gtk_widget_get_allocation(bar, &barAllocation);
        gtk_widget_get_allocation(area, &areaAllocation);
        // Both rectangles must not overlap: a bar at 0 with a height of 25 needs the content to
        // start at 25 or lower down.
        EXPECT_GE(areaAllocation.y, barAllocation.y + barAllocation.height);

        KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        menu->addMenuItem(KTSTR("First"), KTSTR("first"));
        menu->addMenuItem(KTSTR("Second"), KTSTR("second"));
        menu->addMenuItem(KTSTR("Third"), KTSTR("third"));
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        KTFont* font = appearance->getSystemFont();
        const float first = appearance->getMenuCellSize(KTSTR("First"), font, false).height;
        const float second = appearance->getMenuCellSize(KTSTR("Second"), font, false).height;
        // The middle of the second cell: with cells 20 high this is 20 + 20 / 2 = 30. It is taken
        // from the current appearance, so a change of font or theme moves the click along with the
        // item.
        Tracking tracking{gtkLoop, int(first + second / 2)};
        // Both timers must be set before the menu runs, because runAtPoint comes back only when
        // tracking has ended. They fire from the loop it runs inside.
        const guint clicker = g_timeout_add(20, &clickSecondItem, &tracking);
        const guint failsafe = g_timeout_add(5000, &giveUp, gtkLoop);
        const _KTRect frame = window->getFrame();
        // The menu tracks for a program with the focus, which another test
        // process on the display may hold at this moment.
        giveFocusTo(gtk_widget_get_window(area));
        // An index of -1 asks for no particular item at the point, so the menu's top left corner
        // goes there, 20 points into the window's frame.
        menu->runAtPoint(KTMakePoint(frame.x + 20, frame.y + 20), -1, KTMakeSize(1, 1));
        if (!tracking.sent)
            g_source_remove(clicker);
        g_source_remove(failsafe);
        EXPECT_TRUE(tracking.sent);
        // Index 1 is Second, the item the click was aimed at.
        EXPECT_EQ(menu->getSelectedItem(), menu->getItemAtIndex(1));
        // The comparison is with the whole list, so an action sent twice fails as well as a wrong
        // one.
        EXPECT_EQ(responder->received, std::vector<std::string>{"second"});

        // Control-Q in the window is the Quit item's key.
        GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(window->getPrivate())));
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free drops the event's window reference and frees its string, so the event
        // must own both: hence the added reference here and the copied string below.
        key->key.window = GDK_WINDOW(g_object_ref(top));
        key->key.send_event = TRUE;
        key->key.time = GDK_CURRENT_TIME;
        key->key.keyval = GDK_KEY_q;
        key->key.state = GDK_CONTROL_MASK;
        key->key.string = g_strdup("q");
        key->key.length = 1;
        // An event made by hand has no device, so the seat's keyboard is set as its source.
        gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(top))));
        gtk_main_do_event(key);
        gdk_event_free(key);
        // One entry exactly: the key must reach the Quit item once, and nothing before it may have
        // asked the application to end.
        EXPECT_EQ(application->journal, std::vector<std::string>{"terminate"});

        window->close();
        application->getMainMenu()->removeAllItems();
    }
    // The platform menus are shared by the whole process and outlive the application, so the bar
    // set up above must be taken down for the tests that follow.
    Platform::Menus::shared().setMenuBar(0);
    _KTApplicationResetResourceState();
}

} // namespace
