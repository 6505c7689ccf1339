// GTK 3 backend of the event loop.
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>

namespace Platform {

struct GtkEventLoop::Timer {
    GtkEventLoop* loop;
    uint64_t identifier;
    GSource* source;
    bool repeats;
    Callback function;
    void* info;
};

bool GtkEventLoop::canOpenDisplay()
{
    static const bool isOpen = gtk_init_check(nullptr, nullptr);
    return isOpen;
}

std::unique_ptr<GtkEventLoop> GtkEventLoop::create()
{
    if (!canOpenDisplay())
        return nullptr;
    std::unique_ptr<GtkEventLoop> loop(new GtkEventLoop);
    if (loop->openWakeUpDescriptor() != 0)
        return nullptr;
    loop->_wakeUpSource = g_unix_fd_add(loop->getWakeUpDescriptor(), G_IO_IN,
        reinterpret_cast<GUnixFDSourceFunc>(&GtkEventLoop::onWakeUp), loop.get());
    return loop;
}

struct GtkEventLoop::Window {
    GtkEventLoop* loop;
    WindowIdentifier identifier;
    GtkWidget* widget;
    bool isCollapsed = false;
    std::string title;
    // The nested loops running for this window, innermost last.
    std::vector<GMainLoop*> modalLoops;
};

GtkEventLoop::~GtkEventLoop()
{
    for (unsigned source : _signalSources)
        if (source)
            g_source_remove(source);
    if (_volumeMonitor) {
        g_signal_handlers_disconnect_by_data(_volumeMonitor, this);
        g_object_unref(_volumeMonitor);
    }
    for (auto& entry : _windows) {
        g_signal_handlers_disconnect_by_data(entry.second->widget, entry.second.get());
        gtk_widget_destroy(entry.second->widget);
    }
    _windows.clear();
    for (auto& entry : _timers) {
        g_source_destroy(entry.second->source);
        g_source_unref(entry.second->source);
    }
    _timers.clear();
    if (_wakeUpSource)
        g_source_remove(_wakeUpSource);
    closeWakeUpDescriptor();
}

void GtkEventLoop::beep()
{
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_beep(display);
}

void GtkEventLoop::run() { gtk_main(); }

void GtkEventLoop::quit()
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

int GtkEventLoop::getRunDepth() const { return int(gtk_main_level()); }

int GtkEventLoop::onWakeUp(int, unsigned, void* data)
{
    static_cast<GtkEventLoop*>(data)->deliverWakeUp();
    return G_SOURCE_CONTINUE;
}

uint64_t GtkEventLoop::addTimer(double seconds, bool repeats, Callback function, void* info)
{
    const double milliseconds = seconds > 0 ? std::round(seconds * 1000.0) : 0;
    const guint interval = milliseconds > double(G_MAXUINT) ? G_MAXUINT : guint(milliseconds);
    auto timer = std::make_unique<Timer>(Timer{this, ++_lastTimer, g_timeout_source_new(interval), repeats, function, info});
    g_source_set_callback(timer->source, reinterpret_cast<GSourceFunc>(&GtkEventLoop::onTimeout), timer.get(), nullptr);
    g_source_attach(timer->source, nullptr);
    const uint64_t identifier = timer->identifier;
    _timers.emplace(identifier, std::move(timer));
    return identifier;
}

void GtkEventLoop::removeTimer(uint64_t identifier)
{
    auto found = _timers.find(identifier);
    if (found == _timers.end())
        return;
    // Destroying the source of the timer being dispatched is allowed: GLib
    // finishes the dispatch and drops the source after it.
    g_source_destroy(found->second->source);
    g_source_unref(found->second->source);
    _timers.erase(found);
}

int GtkEventLoop::onTimeout(void* data)
{
    // The record may go while the function runs: keep what is needed after it.
    auto* timer = static_cast<Timer*>(data);
    GtkEventLoop* loop = timer->loop;
    const uint64_t identifier = timer->identifier;
    const Callback function = timer->function;
    void* info = timer->info;
    if (!timer->repeats)
        loop->removeTimer(identifier);
    function(info);
    return loop->_timers.count(identifier) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

//==============================================================================
// The application

// The program's arguments after its name, from the kernel's record of them.
static std::vector<std::string> readCommandLineFiles()
{
    std::ifstream stream("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

static gboolean onQuitSignal(gpointer data)
{
    auto* loop = static_cast<GtkEventLoop*>(data);
    // Deferred to an idle call so that the request runs like any other event.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer d) -> gboolean {
        static_cast<GtkEventLoop*>(d)->deliverQuitRequest();
        return G_SOURCE_REMOVE;
    }, loop, nullptr);
    return G_SOURCE_CONTINUE;
}

void GtkEventLoop::deliverQuitRequest()
{
    if (_handlers.quit)
        _handlers.quit(_handlers.info);
}

static std::string getMountPath(GMount* mount)
{
    std::string path;
    if (GFile* root = g_mount_get_root(mount)) {
        if (char* text = g_file_get_path(root)) {
            path = text;
            g_free(text);
        }
        g_object_unref(root);
    }
    return path;
}

void GtkEventLoop::setApplicationHandlers(const ApplicationHandlers& handlers)
{
    _handlers = handlers;
    if (_areApplicationSourcesInstalled)
        return;
    _areApplicationSourcesInstalled = true;
    _signalSources[0] = g_unix_signal_add(SIGTERM, &onQuitSignal, this);
    _signalSources[1] = g_unix_signal_add(SIGINT, &onQuitSignal, this);
    GVolumeMonitor* monitor = g_volume_monitor_get();
    _volumeMonitor = monitor;
    g_signal_connect(monitor, "mount-added", G_CALLBACK(+[](GVolumeMonitor*, GMount* mount, gpointer data) {
        auto* loop = static_cast<GtkEventLoop*>(data);
        if (loop->_handlers.volumeMounted)
            loop->_handlers.volumeMounted(getMountPath(mount), loop->_handlers.info);
    }), this);
    g_signal_connect(monitor, "mount-removed", G_CALLBACK(+[](GVolumeMonitor*, GMount* mount, gpointer data) {
        auto* loop = static_cast<GtkEventLoop*>(data);
        if (loop->_handlers.volumeUnmounted)
            loop->_handlers.volumeUnmounted(getMountPath(mount), loop->_handlers.info);
    }), this);
    const std::vector<std::string> files = readCommandLineFiles();
    if (!files.empty() && _handlers.openFiles)
        _handlers.openFiles(files, _handlers.info);
}

//==============================================================================
// Windows

GtkEventLoop::Window* GtkEventLoop::findWindow(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    return found == _windows.end() ? nullptr : found->second.get();
}

void GtkEventLoop::bringToFront(WindowIdentifier window)
{
    std::erase(_windowOrder, window);
    _windowOrder.insert(_windowOrder.begin(), window);
}

void GtkEventLoop::windowFocusChanged(WindowIdentifier window, bool hasFocus)
{
    if (hasFocus) {
        ++_focusedWindowCount;
        bringToFront(window);
        if (!_isActive) {
            _isActive = true;
            if (_handlers.didActivate)
                _handlers.didActivate(_handlers.info);
        }
    } else if (_focusedWindowCount > 0) {
        --_focusedWindowCount;
        // The focus passes from one window to the next through a moment
        // without any: decide once the loop is idle again.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer d) -> gboolean {
            GtkEventLoop::checkDeactivation(d);
            return G_SOURCE_REMOVE;
        }, this, nullptr);
    }
    if (_handlers.windowFocusChanged)
        _handlers.windowFocusChanged(window, hasFocus, _handlers.info);
}

void GtkEventLoop::checkDeactivation(void* data)
{
    auto* loop = static_cast<GtkEventLoop*>(data);
    if (!loop->_isActive || loop->_focusedWindowCount > 0)
        return;
    loop->_isActive = false;
    if (loop->_handlers.didDeactivate)
        loop->_handlers.didDeactivate(loop->_handlers.info);
}

WindowIdentifier GtkEventLoop::createWindow(const WindowStyle& style)
{
    const bool isPopUp = style.kind == WindowStyle::Overlay || style.kind == WindowStyle::Help;
    GtkWidget* widget = gtk_window_new(isPopUp ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtkWindow = GTK_WINDOW(widget);
    gtk_window_set_default_size(gtkWindow, std::max(1, style.contentWidth), std::max(1, style.contentHeight));
    gtk_window_set_resizable(gtkWindow, style.isResizable);
    gtk_window_set_deletable(gtkWindow, style.hasCloseBox);
    if (style.kind == WindowStyle::MovableModal)
        gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
    else if (style.kind == WindowStyle::Floating)
        gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_UTILITY);
    else if (style.kind == WindowStyle::Help)
        gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_TOOLTIP);
    auto window = std::make_unique<Window>(Window{this, makeWindowIdentifier(), widget, false, {}, {}});
    Window* record = window.get();
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        w->loop->windowFocusChanged(w->identifier, true);
        return FALSE;
    }), record);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        w->loop->windowFocusChanged(w->identifier, false);
        return FALSE;
    }), record);
    g_signal_connect(widget, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        if (w->loop->_handlers.windowCloseRequested)
            w->loop->_handlers.windowCloseRequested(w->identifier, w->loop->_handlers.info);
        else
            gtk_widget_hide(w->widget);
        // The framework decides whether and how the window closes.
        return TRUE;
    }), record);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
        static_cast<Window*>(data)->isCollapsed = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }), record);
    const WindowIdentifier identifier = record->identifier;
    _windows.emplace(identifier, std::move(window));
    _windowOrder.push_back(identifier);
    return identifier;
}

void GtkEventLoop::destroyWindow(WindowIdentifier identifier)
{
    auto found = _windows.find(identifier);
    if (found == _windows.end())
        return;
    Window* window = found->second.get();
    for (GMainLoop* modal : window->modalLoops)
        g_main_loop_quit(modal);
    g_signal_handlers_disconnect_by_data(window->widget, window);
    if (gtk_widget_has_focus(window->widget) && _focusedWindowCount > 0)
        --_focusedWindowCount;
    gtk_widget_destroy(window->widget);
    _windows.erase(found);
    std::erase(_windowOrder, identifier);
}

void GtkEventLoop::showWindow(WindowIdentifier identifier)
{
    if (Window* window = findWindow(identifier)) {
        gtk_widget_show(window->widget);
        gtk_window_present(GTK_WINDOW(window->widget));
        bringToFront(identifier);
    }
}

void GtkEventLoop::hideWindow(WindowIdentifier identifier)
{
    if (Window* window = findWindow(identifier))
        gtk_widget_hide(window->widget);
}

bool GtkEventLoop::isWindowVisible(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window && gtk_widget_get_visible(window->widget);
}

bool GtkEventLoop::isWindowCollapsed(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window && window->isCollapsed;
}

void GtkEventLoop::setWindowCollapsed(WindowIdentifier identifier, bool collapsed)
{
    Window* window = findWindow(identifier);
    if (!window)
        return;
    // The window manager confirms through the window state; until then the
    // request stands for the answer.
    window->isCollapsed = collapsed;
    if (collapsed)
        gtk_window_iconify(GTK_WINDOW(window->widget));
    else
        gtk_window_deiconify(GTK_WINDOW(window->widget));
}

void GtkEventLoop::setWindowTitle(WindowIdentifier identifier, const std::string& title)
{
    if (Window* window = findWindow(identifier)) {
        window->title = title;
        gtk_window_set_title(GTK_WINDOW(window->widget), title.c_str());
    }
}

std::string GtkEventLoop::getWindowTitle(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window ? window->title : std::string();
}

std::vector<WindowIdentifier> GtkEventLoop::getWindowsFrontToBack() const { return _windowOrder; }

//==============================================================================
// Modal loops, alerts, the user-cancel test

void GtkEventLoop::runModalLoop(WindowIdentifier identifier)
{
    Window* window = findWindow(identifier);
    if (!window)
        return;
    GMainLoop* modal = g_main_loop_new(nullptr, FALSE);
    window->modalLoops.push_back(modal);
    gtk_window_set_modal(GTK_WINDOW(window->widget), TRUE);
    g_main_loop_run(modal);
    // The window may be gone by now.
    if (Window* still = findWindow(identifier)) {
        std::erase(still->modalLoops, modal);
        if (still->modalLoops.empty())
            gtk_window_set_modal(GTK_WINDOW(still->widget), FALSE);
    }
    g_main_loop_unref(modal);
}

void GtkEventLoop::quitModalLoop(WindowIdentifier identifier)
{
    Window* window = findWindow(identifier);
    if (!window || window->modalLoops.empty())
        return;
    g_main_loop_quit(window->modalLoops.back());
    gtk_window_set_modal(GTK_WINDOW(window->widget), FALSE);
}

bool GtkEventLoop::isWindowModal(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window && gtk_window_get_modal(GTK_WINDOW(window->widget));
}

int GtkEventLoop::runAlert(const AlertRequest& request)
{
    enum { defaultResponse = 100, cancelResponse = 101, otherResponse = 102 };
    GtkWindow* parent = nullptr;
    if (!_windowOrder.empty())
        if (Window* front = findWindow(_windowOrder.front()); front && gtk_widget_get_visible(front->widget))
            parent = GTK_WINDOW(front->widget);
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", request.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.text.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // The platform's order: the other button leftmost, the default rightmost.
    if (!request.otherButton.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.otherButton.c_str(), otherResponse);
    if (!request.cancelButton.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancelButton.c_str(), cancelResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.defaultButton.empty() ? "OK" : request.defaultButton.c_str(), defaultResponse);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
    // Return presses the default button, wherever the pointer is.
    if (GtkWidget* defaultWidget = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResponse))
        gtk_window_set_focus(GTK_WINDOW(dialog), defaultWidget);
    _runningAlerts.push_back(dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    _runningAlerts.pop_back();
    gtk_widget_destroy(dialog);
    if (response == otherResponse)
        return AlertOtherButton;
    // Escape and the close box answer as the cancel button when there is one.
    if (response == cancelResponse || ((response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_CANCEL) && !request.cancelButton.empty()))
        return AlertCancelButton;
    return AlertDefaultButton;
}

bool GtkEventLoop::takeUserCancelEvent()
{
    GdkEvent* event = gdk_event_get();
    if (!event)
        return false;
    bool isCancel = false;
    if (event->type == GDK_KEY_PRESS) {
        const guint key = event->key.keyval;
        isCancel = key == GDK_KEY_Escape || (key == GDK_KEY_period && (event->key.state & GDK_CONTROL_MASK));
    }
    gdk_event_free(event);
    return isCancel;
}

} // namespace Platform
