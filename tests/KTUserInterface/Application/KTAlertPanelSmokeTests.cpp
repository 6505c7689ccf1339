// The real alert end to end: GtkMessageDialogs open through the application's
// alert panel; a synthetic Return answers the default button, and Escape or
// the window manager's close request answer the button that does nothing, or
// leave the alert open where every button acts. The panel and alert levels
// are back at 0 afterwards. Needs a display (CI gives it a virtual one, and one
// under openbox for the close box); without one the test is skipped, never
// passed.
#include "GtkWindowTestSupport.h"
#include "KTApplicationTestSupport.h"

#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

enum { defaultResponse = 100, cancelResponse = 101, otherResponse = 102 };

// The buttons' box, in the order the user sees them.
std::string shownButtonsOf(GtkWidget* dialog)
{
    std::string shown;
    GtkWidget* box = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResponse));
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* item = buttons; item; item = item->next)
        if (GTK_IS_BUTTON(item->data))
            shown += std::string(shown.empty() ? "" : ",") + gtk_button_get_label(GTK_BUTTON(item->data));
    g_list_free(buttons);
    return shown;
}

void pressKey(GtkWidget* dialog, guint keyval)
{
    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Key bindings match the hardware key, not only the symbol.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval, &keys, &count) && count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// What a click on the frame's close box does: the manager is asked to close
// the window (_NET_CLOSE_WINDOW), and it asks the window to go
// (WM_DELETE_WINDOW) when the window allows it.
void requestCloseFromTheManager(GtkWidget* dialog)
{
    GdkWindow* window = gtk_widget_get_window(dialog);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager or the user's own tools
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Whether the manager has taken the window on: it tells the actions it
// allows (_NET_WM_ALLOWED_ACTIONS) once it has.
bool managerAllowsClose(GtkWidget* dialog, bool* told)
{
    GdkWindow* window = gtk_widget_get_window(dialog);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    *told = false;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(window), XInternAtom(display, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False,
            XA_ATOM, &type, &format, &count, &after, &data) != Success || !data)
        return false;
    *told = type == XA_ATOM && count > 0;
    bool allows = false;
    const Atom close = XInternAtom(display, "_NET_WM_ACTION_CLOSE", False);
    for (unsigned long i = 0; i < count; ++i)
        allows = allows || reinterpret_cast<Atom*>(data)[i] == close;
    XFree(data);
    return allows;
}

enum class Dismissal { escape, closeBox };

// Drives one alert: dismisses it once it is on screen, and where it is still
// open after the dialog answered the dismissal, presses Return.
struct AlertDriver {
    Platform::GtkEventLoop* loop = nullptr;
    Dismissal how = Dismissal::escape;
    GtkWidget* dismissed = nullptr;
    int deleteResponses = 0;
    bool stayedOpen = false;
    bool closeBoxAllowed = false;
    bool managerTold = false;
    bool deletable = true;
    std::string shownButtons;
    guint poll = 0;

    static void onResponse(GtkDialog*, gint response, gpointer data)
    {
        if (response == GTK_RESPONSE_DELETE_EVENT)
            ++static_cast<AlertDriver*>(data)->deleteResponses;
    }

    static gboolean step(gpointer data)
    {
        auto* driver = static_cast<AlertDriver*>(data);
        auto* dialog = static_cast<GtkWidget*>(driver->loop->getRunningAlertWidget());
        if (!dialog || !gtk_widget_get_mapped(dialog))
            return G_SOURCE_CONTINUE;
        if (!driver->dismissed) {
            if (driver->how == Dismissal::closeBox) {
                // The close request goes through the manager: wait until it
                // manages the alert.
                driver->closeBoxAllowed = managerAllowsClose(dialog, &driver->managerTold);
                if (!driver->managerTold)
                    return G_SOURCE_CONTINUE;
            }
            driver->shownButtons = shownButtonsOf(dialog);
            driver->deletable = gtk_window_get_deletable(GTK_WINDOW(dialog));
            g_signal_connect(dialog, "response", G_CALLBACK(&AlertDriver::onResponse), driver);
            driver->dismissed = dialog;
            if (driver->how == Dismissal::escape)
                pressKey(dialog, GDK_KEY_Escape);
            else if (driver->closeBoxAllowed)
                requestCloseFromTheManager(dialog);
            return G_SOURCE_CONTINUE;
        }
        // The dialog answered the dismissal (or, without a close box, there
        // was none to answer) and the alert is still there: it stayed open.
        if (dialog == driver->dismissed && (driver->deleteResponses > 0 || (driver->how == Dismissal::closeBox && !driver->closeBoxAllowed))) {
            driver->stayedOpen = true;
            driver->poll = 0;
            pressKey(dialog, GDK_KEY_Return);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }
};

struct AlertCase {
    const char* title;
    const char* defaultButton;
    const char* cancelButton;
    const char* otherButton;
    int harmlessAnswer;
    const char* shownButtons;
};

// The alerts whose second button acts, as their callers put them, and some
// whose second button is "Cancel".
const AlertCase kAlerts[] = {
    {"Do you want really delete the selected soundbanks ?", "Cancel", "Delete", nullptr, KTAlertDefaultAnswer, "Delete,Cancel"},
    {"Internal Error", "Ignore", "Save & Quit", "Quit", KTAlertDefaultAnswer, "Quit,Save & Quit,Ignore"},
    {"Fix Play Offsets", "Change Whole Arrangement", "Change between Locators", "No", KTAlertOtherAnswer,
        "No,Change between Locators,Change Whole Arrangement"},
    {"Reset to factory defaults?", "No", "Yes", nullptr, KTAlertDefaultAnswer, "Yes,No"},
    {"Export", "No", "Yes", nullptr, KTAlertDefaultAnswer, "Yes,No"},
    {"File archive x does not provide y.", "Cancel", "Drop notes", nullptr, KTAlertDefaultAnswer, "Drop notes,Cancel"},
    {"Detect Sound Files", "Selected Directory only", "All Sub-Directories", "Cancel", KTAlertOtherAnswer,
        "Cancel,All Sub-Directories,Selected Directory only"},
    {"Audio IO", "HarmovaBridge", "ReWire", "Don't connect", KTAlertOtherAnswer, "Don't connect,ReWire,HarmovaBridge"},
    {"Don't activate this plugin", "OK", "Activate Anyway", nullptr, KTAlertDefaultAnswer, "Activate Anyway,OK"},
    {"Detection", "Use Custom Parameters", "Reset to Automatic Detection", nullptr, KTAlertDefaultAnswer,
        "Reset to Automatic Detection,Use Custom Parameters"},
    {"Save melody definition?", "Save", "Don't save", nullptr, KTAlertNoHarmlessAnswer, "Don't save,Save"},
    {"All Soundfiles Paths are valid. Go on?", "OK", "Quit", nullptr, KTAlertNoHarmlessAnswer, "Quit,OK"},
    {"Process next Sound File?", "OK", "Go on later...", nullptr, KTAlertNoHarmlessAnswer, "Go on later...,OK"},
    {"Save melody definition of x?", "Save", "Skip", nullptr, KTAlertNoHarmlessAnswer, "Skip,Save"},
    {"Quit", "Show", "Cancel", "Discard", KTAlertAlternateAnswer, "Discard,Cancel,Show"},
    {"Audio", "Reload device driver", nullptr, "Save As & Quit", KTAlertDefaultAnswer, "Save As & Quit,Reload device driver"},
    {"Note", "OK", nullptr, nullptr, KTAlertNoHarmlessAnswer, "OK"},
};

KTString* orNil(const char* text) { return text ? str(text) : nullptr; }

void checkEveryAlertIsDismissedHarmlessly(Dismissal how)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    if (how == Dismissal::closeBox
        && !gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(), gdk_atom_intern_static_string("_NET_CLOSE_WINDOW")))
        GTEST_SKIP() << "no window manager runs on the display";
    KTEventLoop* loop = display.loop.get();
    KTScopedAutoreleasePool pool;
    KTApplication* application = KTNewObject<KTApplication>();
    ASSERT_EQ(KTApplication::getApplication(), application);
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());

    for (const AlertCase& c : kAlerts) {
        SCOPED_TRACE(c.title);
        AlertDriver driver;
        driver.loop = gtkLoop;
        driver.how = how;
        // A safety net: an alert that ignores every key must not hang the run.
        const guint watchdog = g_timeout_add(20000, [](gpointer data) -> gboolean {
            if (auto* dialog = static_cast<GtkWidget*>(static_cast<AlertDriver*>(data)->loop->getRunningAlertWidget()))
                gtk_dialog_response(GTK_DIALOG(dialog), otherResponse);
            return G_SOURCE_REMOVE;
        }, &driver);
        driver.poll = g_timeout_add(20, &AlertDriver::step, &driver);
        const int answer = application->runAlertPanel(str(c.title), str("Text."), str(c.defaultButton), orNil(c.cancelButton),
            orNil(c.otherButton), c.harmlessAnswer);
        g_source_remove(watchdog);
        if (driver.poll)
            g_source_remove(driver.poll);
        EXPECT_EQ(driver.shownButtons, c.shownButtons);
        const bool hasSeveralButtons = c.cancelButton || c.otherButton;
        const bool keepsOpen = hasSeveralButtons && c.harmlessAnswer == KTAlertNoHarmlessAnswer;
        // The manager is asked to leave the close box out where closing
        // cannot do nothing; openbox keeps it, and then it leaves the alert open.
        EXPECT_EQ(driver.deletable, !keepsOpen);
        if (how == Dismissal::closeBox) {
            EXPECT_TRUE(driver.managerTold);
            EXPECT_TRUE(driver.closeBoxAllowed || keepsOpen);
        }
        if (keepsOpen) {
            EXPECT_TRUE(driver.stayedOpen);
            EXPECT_EQ(answer, 0) << "answered by the Return pressed after the dismissal";
        } else {
            EXPECT_FALSE(driver.stayedOpen);
            EXPECT_EQ(driver.deleteResponses, 1);
            EXPECT_EQ(answer, c.harmlessAnswer == KTAlertNoHarmlessAnswer ? 0 : c.harmlessAnswer);
        }
        EXPECT_EQ(application->getPanelLevel(), 0);
        EXPECT_EQ(application->getAlertLevel(), 0);
    }
    application->release();
}

TEST(KTAlertPanelSmokeTest, ThreeButtonAlertAnswersReturnAndEscape)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTEventLoop* loop = display.loop.get();
    KTScopedAutoreleasePool pool;
    KTApplication* application = KTNewObject<KTApplication>();
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
    struct KeyToPress {
        Platform::GtkEventLoop* loop;
        guint keyval;
        bool sent = false;
    };
    const struct {
        guint keyval;
        int answer;
    } cases[] = {{GDK_KEY_Return, 0}, {GDK_KEY_Escape, 1}};
    for (const auto& c : cases) {
        KeyToPress press{gtkLoop, c.keyval, false};
        const guint watchdog = g_timeout_add(10000, [](gpointer data) -> gboolean {
            if (auto* dialog = static_cast<GtkWidget*>(static_cast<KeyToPress*>(data)->loop->getRunningAlertWidget()))
                gtk_dialog_response(GTK_DIALOG(dialog), otherResponse);
            return G_SOURCE_REMOVE;
        }, &press);
        g_timeout_add(20, [](gpointer data) -> gboolean {
            auto* keyPress = static_cast<KeyToPress*>(data);
            auto* dialog = static_cast<GtkWidget*>(keyPress->loop->getRunningAlertWidget());
            if (!dialog || !gtk_widget_get_mapped(dialog))
                return G_SOURCE_CONTINUE;
            pressKey(dialog, keyPress->keyval);
            keyPress->sent = true;
            return G_SOURCE_REMOVE;
        }, &press);
        const int answer = application->runAlertPanel(str("Quit"), str("At least one document has unsaved changes."), str("Show"),
            str("Cancel"), str("Discard"), KTAlertAlternateAnswer);
        g_source_remove(watchdog);
        EXPECT_TRUE(press.sent);
        EXPECT_EQ(answer, c.answer) << c.keyval;
        EXPECT_EQ(application->getPanelLevel(), 0);
        EXPECT_EQ(application->getAlertLevel(), 0);
    }
    application->release();
}

TEST(KTAlertPanelSmokeTest, EscapeAnswersEachAlertsHarmlessButtonOrLeavesItOpen)
{
    checkEveryAlertIsDismissedHarmlessly(Dismissal::escape);
}

TEST(KTAlertPanelSmokeTest, UnderAWindowManagerTheCloseBoxAnswersEachAlertsHarmlessButtonOrLeavesItOpen)
{
    checkEveryAlertIsDismissedHarmlessly(Dismissal::closeBox);
}

} // namespace
