// GTK 3 backend of the event loop.
#include "Platform/Events/PlatformGtkEventLoop.h"

#include "Platform/Graphics/PlatformWindowBacking.h"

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

// One record per live timer, owned by _timers under its identifier. The GLib source gets the
// record's bare address as callback data, which stays good because the record sits on the heap
// behind a unique_ptr and moving that into the map leaves its address alone.
struct GtkEventLoop::Timer {
    GtkEventLoop* loop;
    uint64_t identifier;
    // This is a reference of the record's own, besides the one the main context takes when the
    // source is attached. Whoever drops the record must therefore both destroy the source and
    // unref it.
    GSource* source;
    bool repeats;
    Callback function;
    void* info;
};

// gtk_init_check runs on the first call and its answer is kept for the life of the process, so a
// display that appears later is not noticed. create() goes through here first, which is what
// initializes GTK before a window is made.
bool GtkEventLoop::canOpenDisplay()
{
    static const bool isOpen = gtk_init_check(nullptr, nullptr);
    return isOpen;
}

// Returns null when there is no display or the wake-up descriptor cannot be opened. In the second
// case the half-built loop runs through the destructor, which copes because it tests each source
// and object for zero or null before releasing it.
std::unique_ptr<GtkEventLoop> GtkEventLoop::create()
{
    if (!canOpenDisplay())
        return nullptr;
    std::unique_ptr<GtkEventLoop> loop(new GtkEventLoop);
    if (loop->openWakeUpDescriptor() != 0)
        return nullptr;
    // Input on the descriptor is turned into a call of onWakeUp on the main context, so a wake-up
    // is served by whichever loop is iterating that context: run(), a modal loop, an alert or a
    // waitForInputEvent.
    loop->_wakeUpSource = g_unix_fd_add(loop->getWakeUpDescriptor(), G_IO_IN,
        reinterpret_cast<GUnixFDSourceFunc>(&GtkEventLoop::onWakeUp), loop.get());
    Menus::shared().setMirror(loop.get());
    return loop;
}

// The state of one window, owned by _windows. Signal handlers and the draw idle hold its raw
// address, so destroyWindow has to disconnect them and remove the idle before the record is
// erased.
struct GtkEventLoop::Window {
    GtkEventLoop* loop;
    WindowIdentifier identifier;
    GtkWidget* widget;
    bool isCollapsed = false;
    // The title as the caller gave it, without the star that marks a modified window.
    // setWindowTitle and getWindowTitle add the star on the way out, so it cannot pile up when the
    // title is set again.
    std::string title;
    // The nested loops running for this window, innermost last.
    std::vector<GMainLoop*> modalLoops;
    // The content: one drawing area filling the window.
    GtkWidget* area = nullptr;
    // Created in connectInputSignals and owned here: destroyWindow detaches it from the drawing
    // area's GDK window before dropping the reference.
    GtkIMContext* inputMethod = nullptr;
    bool isModified = false;
    InputHandler inputHandler = nullptr;
    void* inputInfo = nullptr;
    WindowHandlers handlers;
    // The content's place and size as last asked for or reported.
    ScreenRect content;
    // The window manager's frame edges around the window, as it last
    // reported them; zero without a window manager or before it frames it.
    int frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    // Identifier of the pending idle that will call drawContent, or 0 when none is pending.
    // scheduleDrawContent uses it to fold many requests into one drawing.
    guint drawSource = 0;
    GdkCursor* cursor = nullptr;
    // The last press, for click counts.
    guint32 lastPressTime = 0;
    int lastPressButton = 0;
    double lastPressX = 0;
    double lastPressY = 0;
    int clickCount = 0;
    // The key pressed last and not released since, whose next presses are
    // its repeats; forgotten when the window loses the focus, as its release
    // then goes elsewhere.
    guint lastPressedKeyval = 0;
    // Document windows: the menu bar above the content area, in a box with it,
    // and the widgets of the menus shown there by menu and position.
    GtkWidget* box = nullptr;
    GtkWidget* menuBar = nullptr;
    // The vector index is the item's position less one, since menu positions start at 1. These are
    // borrowed pointers to widgets that the menu bar owns, and rebuildMenuBar empties the map
    // before it destroys them.
    std::map<MenuIdentifier, std::vector<GtkWidget*>> menuItems;
};

// The order matters. The loop first stops being the menu mirror, then drops the pending rebuild
// and the signal sources, so that nothing calls back into it while the windows are being taken
// down.
GtkEventLoop::~GtkEventLoop()
{
    if (Menus::shared().getMirror() == this)
        Menus::shared().setMirror(nullptr);
    if (_menuBarRebuildSource)
        g_source_remove(_menuBarRebuildSource);
    for (unsigned source : _signalSources)
        if (source)
            g_source_remove(source);
    if (_volumeMonitor) {
        // The disconnect has to precede the unref: the volume monitor may be shared with others
        // and outlive this reference, and its handlers carry a pointer to this loop.
        g_signal_handlers_disconnect_by_data(_volumeMonitor, this);
        g_object_unref(_volumeMonitor);
    }
    // destroyWindow erases the entry from _windows, which would invalidate a running iterator, so
    // the loop takes the first entry afresh until the map is empty.
    while (!_windows.empty())
        destroyWindow(_windows.begin()->first);
    if (_helpTagWindow)
        gtk_widget_destroy(GTK_WIDGET(_helpTagWindow));
    // Here the sources are released without erasing entries, which keeps the iteration valid; the
    // records themselves go with the clear() that follows.
    for (auto& entry : _timers) {
        g_source_destroy(entry.second->source);
        g_source_unref(entry.second->source);
    }
    _timers.clear();
    // Destroying the windows above may have moved the focus: a loop that is
    // gone must not be asked afterwards whether the program lost it.
    if (_deactivationCheckSource)
        g_source_remove(_deactivationCheckSource);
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

// Ends the innermost gtk_main and does nothing when none is running. Loops started by runModalLoop
// are separate GMainLoops: they are ended through quitModalLoop or by destroying their window, and
// getRunDepth does not count them.
void GtkEventLoop::quit()
{
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

int GtkEventLoop::getRunDepth() const { return int(gtk_main_level()); }

int GtkEventLoop::onWakeUp(int, unsigned, void* data)
{
    static_cast<GtkEventLoop*>(data)->deliverWakeUp();
    // Keeps the descriptor watched, as the same source serves all later wake-ups until the
    // destructor removes it.
    return G_SOURCE_CONTINUE;
}

// Returns an identifier that is at least 1 and is not reused while the counter runs on, so a stale
// one given to removeTimer finds nothing. The timer runs on the default main context and so also
// fires inside modal loops and waits.
uint64_t GtkEventLoop::addTimer(double seconds, bool repeats, Callback function, void* info)
{
    // GLib counts whole milliseconds: 0.25 seconds becomes 250. Zero, negative and not-a-number
    // intervals all fail the comparison and become 0, which fires as soon as the loop gets to it.
    const double milliseconds = seconds > 0 ? std::round(seconds * 1000.0) : 0;
    // The comparison is made in double because converting a value beyond guint's range is
    // undefined; such long intervals are held at G_MAXUINT milliseconds instead.
    const guint interval = milliseconds > double(G_MAXUINT) ? G_MAXUINT : guint(milliseconds);
    auto timer = std::make_unique<Timer>(Timer{this, ++_lastTimer, g_timeout_source_new(interval), repeats, function, info});
    g_source_set_callback(timer->source, reinterpret_cast<GSourceFunc>(&GtkEventLoop::onTimeout), timer.get(), nullptr);
    g_source_attach(timer->source, nullptr);
    // Read before the move: once the record has gone into the map, the local pointer is null.
    const uint64_t identifier = timer->identifier;
    _timers.emplace(identifier, std::move(timer));
    return identifier;
}

// Unknown or already removed identifiers are ignored, so a callback may remove its own timer, and
// removing a one-shot timer after it has fired does no harm.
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

// A one-shot timer is taken out of the map before its function runs, so inside the function its
// identifier is already invalid. A repeating one stays registered and can be removed from within.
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
    // The map tells whether the timer outlived the call. A one-shot timer, or a repeating one that
    // removed itself, is no longer there, so the source ends; the record must not be touched here,
    // as it may be freed.
    return loop->_timers.count(identifier) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

//==============================================================================
// The application

// The program's arguments after its name, from the kernel's record of them.
static std::vector<std::string> readCommandLineFiles()
{
    // The kernel ends each argument with a zero byte, hence the binary read. If the file cannot be
    // opened the string is empty and so is the result.
    std::ifstream stream("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    // With the bytes "app", 0, "a.txt", 0 the first pass takes "app" and moves start to 4, the
    // second takes "a.txt" and moves start to 10, the end, so no empty argument follows the last
    // zero. Two zeros in a row do give an empty argument, which is kept.
    while (start < all.size()) {
        const size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The first entry is the program's own name. The test guards the case of an unreadable record,
    // where there is no first entry to erase.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

// g_unix_signal_add calls this from the main loop and not in signal context, so ordinary GLib
// calls are allowed here.
static gboolean onQuitSignal(gpointer data)
{
    auto* loop = static_cast<GtkEventLoop*>(data);
    // Deferred to an idle call so that the request runs like any other event.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer d) -> gboolean {
        static_cast<GtkEventLoop*>(d)->deliverQuitRequest();
        return G_SOURCE_REMOVE;
    }, loop, nullptr);
    // The handler stays installed, so a program that declines one quit request still hears the
    // next signal.
    return G_SOURCE_CONTINUE;
}

void GtkEventLoop::deliverQuitRequest()
{
    if (_handlers.quit)
        _handlers.quit(_handlers.info);
}

// Gives an empty string for a mount whose root has no local path, such as some network mounts.
// Both the root object and the path text are handed over by GIO and are released here.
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

// May be called again to swap the handlers. The signal and volume callbacks read _handlers when
// they fire, so they need installing once and follow a later replacement.
void GtkEventLoop::setApplicationHandlers(const ApplicationHandlers& handlers)
{
    _handlers = handlers;
    if (_areApplicationSourcesInstalled)
        return;
    // Set before anything is installed. Because later calls return above, the command line's files
    // are also handed over at most once, to the openFiles handler given in the first call.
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
    // Done last, after the handlers and the sources are in place, because openFiles runs right
    // here, inside the call, and not from the event loop.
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

// _windowOrder runs front to back without duplicates: the old entry is removed before the new one
// goes in front. A window that is already frontmost ends up unchanged.
void GtkEventLoop::bringToFront(WindowIdentifier window)
{
    std::erase(_windowOrder, window);
    _windowOrder.insert(_windowOrder.begin(), window);
}

// Counts the windows that hold the focus and turns that into activation of the whole program.
// Gaining the focus activates at once, while losing it merely asks for a later check, so moving
// between two of the program's windows reports no deactivation.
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
        // A count of 1 means the last focused window is losing the focus. The event goes straight
        // into the wait queue, since the deferred check runs at a low idle priority and a tracking
        // wait would go on meanwhile.
        if (_focusedWindowCount == 1 && _waitDepth > 0) {
            // A tracking wait ends when the program loses the focus.
            InputEvent deactivated;
            deactivated.kind = InputEvent::ApplicationDeactivated;
            _waitQueue.push_back(deactivated);
        }
        --_focusedWindowCount;
        // The focus passes from one window to the next through a moment
        // without any: decide once the loop is idle again.
        if (!_deactivationCheckSource)
            _deactivationCheckSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer d) -> gboolean {
                // Cleared before the check runs, because the check may call a handler that changes
                // the focus again and needs to schedule a new one. It also keeps the destructor
                // from removing a source that has already fired.
                static_cast<GtkEventLoop*>(d)->_deactivationCheckSource = 0;
                GtkEventLoop::checkDeactivation(d);
                return G_SOURCE_REMOVE;
            }, this, nullptr);
    }
    if (_handlers.windowFocusChanged)
        _handlers.windowFocusChanged(window, hasFocus, _handlers.info);
}

// Runs from the idle call and decides anew from the present count: if another window has gained
// the focus in the meantime, the count is above zero and nothing is reported.
void GtkEventLoop::checkDeactivation(void* data)
{
    auto* loop = static_cast<GtkEventLoop*>(data);
    if (!loop->_isActive || loop->_focusedWindowCount > 0)
        return;
    loop->_isActive = false;
    if (loop->_handlers.didDeactivate)
        loop->_handlers.didDeactivate(loop->_handlers.info);
}

// Builds the window hidden and returns its identifier; showWindow brings it up. Size and position
// in the style describe the content, so a document window is made taller by its menu bar. Sizes
// below 1 are raised to 1.
WindowIdentifier GtkEventLoop::createWindow(const WindowStyle& style)
{
    // Overlay and help windows are pop-ups, which the window manager neither frames nor focuses.
    // showWindow later tells them apart by this window type.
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
    auto window = std::make_unique<Window>();
    Window* record = window.get();
    record->loop = this;
    record->identifier = makeWindowIdentifier();
    record->widget = widget;
    record->content = ScreenRect{double(style.contentX), double(style.contentY), double(std::max(1, style.contentWidth)),
        double(std::max(1, style.contentHeight))};
    // Positions are those of the window itself, not of the window manager's
    // frame, which is unknown until the window is shown.
    gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_STATIC);
    gtk_window_move(gtkWindow, style.contentX, style.contentY);
    // The box and the bar must exist before connectInputSignals, which packs the drawing area
    // under the bar when there is a box. At this point the record still has no area, and the
    // placing code called from rebuildMenuBar allows for that.
    if (style.kind == WindowStyle::Document) {
        record->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(widget), record->box);
        gtk_widget_show(record->box);
        record->menuBar = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(record->box), record->menuBar, FALSE, FALSE, 0);
        rebuildMenuBar(record);
        // The content keeps its size below the bar.
        gtk_window_set_default_size(gtkWindow, std::max(1, style.contentWidth),
            std::max(1, style.contentHeight) + getMenuBarHeight(record));
    }
    connectInputSignals(record);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        w->loop->windowFocusChanged(w->identifier, true);
        return FALSE;
    }), record);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        w->lastPressedKeyval = 0;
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
        auto* w = static_cast<Window*>(data);
        const bool collapsed = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        // setWindowCollapsed writes the wanted state ahead of time, so the window manager's
        // confirmation of such a request is no change here and the handler is not called for it. A
        // collapse started by the user does differ and is reported.
        const bool changed = collapsed != w->isCollapsed;
        w->isCollapsed = collapsed;
        if (changed && (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && w->handlers.collapsedChanged)
            w->handlers.collapsedChanged(collapsed, w->handlers.info);
        return FALSE;
    }), record);
    const WindowIdentifier identifier = record->identifier;
    _windows.emplace(identifier, std::move(window));
    // New windows join at the back of the order and move to the front when they are shown or gain
    // the focus.
    _windowOrder.push_back(identifier);
    return identifier;
}

// Unknown identifiers are ignored. Everything that holds the record's address is cut off first,
// then the widget goes, then the record, so that signals sent during the widget's destruction do
// not reach a freed window.
void GtkEventLoop::destroyWindow(WindowIdentifier identifier)
{
    auto found = _windows.find(identifier);
    if (found == _windows.end())
        return;
    Window* window = found->second.get();
    // All nested loops of the window are told to stop, not just the innermost, since nobody could
    // end them through this identifier afterwards. The loop objects stay valid because each
    // runModalLoop call still holds its own reference.
    for (GMainLoop* modal : window->modalLoops)
        g_main_loop_quit(modal);
    g_signal_handlers_disconnect_by_data(window->widget, window);
    g_signal_handlers_disconnect_by_data(window->area, window);
    if (window->inputMethod) {
        g_signal_handlers_disconnect_by_data(window->inputMethod, window);
        // The input method must let go of the GDK window before the widget is destroyed, as that
        // takes the GDK window with it.
        gtk_im_context_set_client_window(window->inputMethod, nullptr);
        g_object_unref(window->inputMethod);
    }
    if (window->drawSource)
        g_source_remove(window->drawSource);
    if (window->cursor)
        g_object_unref(window->cursor);
    if (gtk_widget_has_focus(window->widget) && _focusedWindowCount > 0)
        --_focusedWindowCount;
    gtk_widget_destroy(window->widget);
    _windows.erase(found);
    std::erase(_windowOrder, identifier);
}

// Showing also raises the window, and a call on one that is already visible brings it to the front
// again.
void GtkEventLoop::showWindow(WindowIdentifier identifier)
{
    if (Window* window = findWindow(identifier)) {
        gtk_widget_show(window->widget);
        // Pop-up windows (menus, help tags) never take the focus: presenting
        // one would take it from the window that opened it.
        if (gtk_window_get_window_type(GTK_WINDOW(window->widget)) == GTK_WINDOW_POPUP) {
            if (GdkWindow* gdkWindow = gtk_widget_get_window(window->widget))
                gdk_window_raise(gdkWindow);
        } else {
            gtk_window_present(GTK_WINDOW(window->widget));
        }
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

// Writes the wanted state at once, so isWindowCollapsed agrees with the request straight after the
// call. If the window manager reports something else later, the window-state handler corrects the
// field.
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

// Keeps the bare title in the record and shows it with a star in front while the window is
// modified: "Notes" appears as "*Notes".
void GtkEventLoop::setWindowTitle(WindowIdentifier identifier, const std::string& title)
{
    if (Window* window = findWindow(identifier)) {
        window->title = title;
        const std::string shown = window->isModified ? "*" + title : title;
        gtk_window_set_title(GTK_WINDOW(window->widget), shown.c_str());
    }
}

std::string GtkEventLoop::getWindowTitle(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    if (!window)
        return std::string();
    return window->isModified ? "*" + window->title : window->title;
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
    // Drops this call's own reference, which is needed whether or not the window survived.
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

// Shows the alert and blocks until it is answered, then returns one of the Alert answers. The
// response numbers are positive because GTK's built-in responses are negative, so neither can be
// taken for the other.
int GtkEventLoop::runAlert(const AlertRequest& request)
{
    enum { defaultResponse = 100, cancelResponse = 101, otherResponse = 102 };
    GtkWindow* parent = nullptr;
    // The frontmost window becomes the parent when it is visible. Otherwise the alert has no
    // parent and is centred on the screen, since centring on a hidden window would make no sense
    // to the user.
    if (!_windowOrder.empty())
        if (Window* front = findWindow(_windowOrder.front()); front && gtk_widget_get_visible(front->widget))
            parent = GTK_WINDOW(front->widget);
    // Both texts pass through "%s" because these functions take a printf format: a title such as
    // "50% done" would otherwise be read as one.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", request.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.text.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // The platform's order: the other button leftmost, the default rightmost.
    if (!request.otherButton.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.otherButton.c_str(), otherResponse);
    if (!request.cancelButton.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancelButton.c_str(), cancelResponse);
    // The default button is present in all alerts, with "OK" when the request names none, so there
    // is at least one way to answer.
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.defaultButton.empty() ? "OK" : request.defaultButton.c_str(), defaultResponse);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
    // Return presses the default button, wherever the pointer is.
    if (GtkWidget* defaultWidget = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResponse))
        gtk_window_set_focus(GTK_WINDOW(dialog), defaultWidget);
    // The alert is modal: the menu bar's key equivalents do not reach the
    // windows beneath it, and the user would have no way to quit but to
    // answer it first.
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer loop) -> gboolean {
        if (!(event->state & GDK_CONTROL_MASK) || (event->keyval != GDK_KEY_q && event->keyval != GDK_KEY_Q))
            return FALSE;
        static_cast<GtkEventLoop*>(loop)->deliverQuitRequest();
        return TRUE;
    }), this);
    // Where every button acts, there is nothing for the close box to do:
    // the manager is asked to leave it out (openbox keeps it all the same),
    // and Escape or the close box leave the alert as it is.
    const int dismissal = getAnswerOfDismissedAlert(request);
    gtk_window_set_deletable(GTK_WINDOW(dialog), dismissal != AlertKeepsOpen);
    // Alerts can nest, as events are handled while one runs. The innermost is last, which is why
    // the matching pop_back takes off this very dialog.
    _runningAlerts.push_back(dialog);
    int answer = AlertKeepsOpen;
    // gtk_dialog_run returns without destroying the dialog, so a dismissal that must leave the
    // alert open just runs the same dialog again. Escape and the close box arrive as the delete
    // response and get the answer worked out beforehand.
    while (answer == AlertKeepsOpen) {
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == otherResponse)
            answer = AlertOtherButton;
        else if (response == cancelResponse)
            answer = AlertCancelButton;
        else if (response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_CANCEL)
            answer = dismissal;
        else
            answer = AlertDefaultButton;
    }
    _runningAlerts.pop_back();
    gtk_widget_destroy(dialog);
    return answer;
}

// Takes one event off GDK's queue without waiting and reports whether it was Escape or
// Control-period. The event is used up either way, and an empty queue answers false.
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

//==============================================================================
// Window input, drawing and geometry

namespace {

// Translates GDK's state bits into the platform's own. Super may arrive as its own bit or as Mod4,
// so either sets the same flag; button bits and other locks are dropped.
unsigned modifiersOf(guint state)
{
    unsigned modifiers = 0;
    if (state & GDK_SHIFT_MASK)
        modifiers |= ShiftModifier;
    if (state & GDK_CONTROL_MASK)
        modifiers |= ControlModifier;
    if (state & GDK_MOD1_MASK)
        modifiers |= AltModifier;
    if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK))
        modifiers |= SuperModifier;
    if (state & GDK_LOCK_MASK)
        modifiers |= CapsLockModifier;
    return modifiers;
}

// GDK numbers the middle button 2 and the right one 3.
int buttonOf(guint button)
{
    switch (button) {
    case 1:
        return PrimaryButton;
    case 2:
        return TertiaryButton;
    case 3:
        return SecondaryButton;
    default:
        // Further mouse buttons still produce events, but these carry NoButton.
        return NoButton;
    }
}

bool isModifierKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Caps_Lock:
    case GDK_KEY_ISO_Level3_Shift:
        return true;
    default:
        return false;
    }
}

// The modifier bit a modifier key itself stands for.
guint maskOfModifierKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return GDK_SHIFT_MASK;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return GDK_CONTROL_MASK;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        return GDK_MOD1_MASK;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
        return GDK_SUPER_MASK | GDK_MOD4_MASK;
    default:
        return 0;
    }
}

} // namespace

void* GtkEventLoop::getWindowWidget(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window ? window->widget : nullptr;
}

void* GtkEventLoop::getWindowDrawingArea(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window ? window->area : nullptr;
}

// All input of the windows passes through here. While a waitForInputEvent is running the event is
// queued for it, whichever window it belongs to, and counts as handled; otherwise the window's
// handler decides. False tells the key handler to try the input method.
bool GtkEventLoop::deliverInput(InputEvent& event)
{
    if (_waitDepth > 0) {
        _waitQueue.push_back(event);
        return true;
    }
    Window* window = findWindow(event.window);
    if (!window || !window->inputHandler)
        return false;
    return window->inputHandler(event, window->inputInfo);
}

// Asks for one later drawContent call, however often it is called before that.
void GtkEventLoop::scheduleDrawContent(Window* record)
{
    if (record->drawSource)
        return;
    // This is the priority at which GDK redraws, just behind GTK's layout at 10 less, so sizes
    // have settled by the time the content is drawn.
    record->drawSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE + 20, [](gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        // Cleared first so that drawContent can schedule another drawing, and so that
        // destroyWindow does not remove a source that is already finishing.
        w->drawSource = 0;
        if (w->handlers.drawContent && gtk_widget_get_mapped(w->area))
            w->handlers.drawContent(w->handlers.info);
        return G_SOURCE_REMOVE;
    }, record, nullptr);
}

// Creates the drawing area and the input method and connects them to the record. createWindow
// calls it once per window, after the box for document windows is made. Mouse and drawing signals
// come from the area, keys from the window itself, and input positions are given in screen
// coordinates.
void GtkEventLoop::connectInputSignals(Window* record)
{
    GtkWidget* area = gtk_drawing_area_new();
    record->area = area;
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK
        | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_widget_set_has_tooltip(area, TRUE);
    if (record->box)
        gtk_box_pack_start(GTK_BOX(record->box), area, TRUE, TRUE, 0);
    else
        gtk_container_add(GTK_CONTAINER(record->widget), area);
    gtk_widget_show(area);
    // Realizing the area realizes its window too, so a GDK window exists before anything is shown.
    // The input method below, the cursor and the drawing target depend on that.
    gtk_widget_realize(area);
    gtk_widget_add_events(record->widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);

    record->inputMethod = gtk_im_multicontext_new();
    gtk_im_context_set_client_window(record->inputMethod, gtk_widget_get_window(area));
    g_signal_connect(record->inputMethod, "commit", G_CALLBACK((+[](GtkIMContext*, gchar* text, gpointer data) {
        auto* w = static_cast<Window*>(data);
        InputEvent input;
        input.kind = InputEvent::TextInput;
        input.window = w->identifier;
        input.text = text ? text : "";
        w->loop->deliverInput(input);
    })), record);

    g_signal_connect(area, "button-press-event", G_CALLBACK((+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        // Double and triple presses come as plain presses too: counted here.
        if (event->type != GDK_BUTTON_PRESS)
            return TRUE;
        int doubleClickTime = 400;
        int doubleClickDistance = 5;
        // Read at each press, so a changed desktop setting takes effect at once. The two numbers
        // above stand in only if the settings leave them untouched.
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleClickTime, "gtk-double-click-distance",
            &doubleClickDistance, nullptr);
        // With a limit of 400 ms, presses at 1000 and 1250 count 1 and 2, and one at 1700 starts
        // again at 1, being 450 ms after the last. The time difference is unsigned, so it stays
        // right when the 32-bit event clock wraps around.
        const bool continues = w->clickCount > 0 && int(event->button) == w->lastPressButton
            && event->time - w->lastPressTime <= guint32(doubleClickTime)
            && std::fabs(event->x_root - w->lastPressX) <= doubleClickDistance
            && std::fabs(event->y_root - w->lastPressY) <= doubleClickDistance;
        w->clickCount = continues ? w->clickCount + 1 : 1;
        w->lastPressButton = int(event->button);
        w->lastPressTime = event->time;
        w->lastPressX = event->x_root;
        w->lastPressY = event->y_root;
        InputEvent input;
        input.kind = InputEvent::MouseDown;
        input.window = w->identifier;
        input.x = event->x_root;
        input.y = event->y_root;
        input.modifiers = modifiersOf(event->state);
        input.button = buttonOf(event->button);
        input.clickCount = w->clickCount;
        w->loop->deliverInput(input);
        return TRUE;
    })), record);
    g_signal_connect(area, "button-release-event", G_CALLBACK((+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        InputEvent input;
        input.kind = InputEvent::MouseUp;
        input.window = w->identifier;
        input.x = event->x_root;
        input.y = event->y_root;
        input.modifiers = modifiersOf(event->state);
        input.button = buttonOf(event->button);
        w->loop->deliverInput(input);
        return TRUE;
    })), record);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK((+[](GtkWidget*, GdkEventMotion* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        // A held button turns a move into a drag. With several held, the left one wins, then the
        // right, then the middle, so a drag reports a single button.
        const guint buttons = event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
        InputEvent input;
        input.kind = buttons ? InputEvent::MouseDragged : InputEvent::MouseMoved;
        input.window = w->identifier;
        input.x = event->x_root;
        input.y = event->y_root;
        input.modifiers = modifiersOf(event->state);
        input.button = (buttons & GDK_BUTTON1_MASK) ? PrimaryButton : (buttons & GDK_BUTTON3_MASK) ? SecondaryButton
            : buttons ? TertiaryButton : NoButton;
        w->loop->deliverInput(input);
        return TRUE;
    })), record);
    g_signal_connect(area, "scroll-event", G_CALLBACK((+[](GtkWidget*, GdkEventScroll* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        InputEvent input;
        input.kind = InputEvent::MouseWheel;
        input.window = w->identifier;
        input.x = event->x_root;
        input.y = event->y_root;
        input.modifiers = modifiersOf(event->state);
        switch (event->direction) {
        case GDK_SCROLL_UP:
            input.wheelDelta = 1;
            break;
        case GDK_SCROLL_DOWN:
            input.wheelDelta = -1;
            break;
        case GDK_SCROLL_LEFT:
            input.wheelAxis = HorizontalWheelAxis;
            input.wheelDelta = 1;
            break;
        case GDK_SCROLL_RIGHT:
            input.wheelAxis = HorizontalWheelAxis;
            input.wheelDelta = -1;
            break;
        default: {
            // Smooth scrolling: the larger component decides the axis.
            const bool horizontal = std::fabs(event->delta_x) > std::fabs(event->delta_y);
            input.wheelAxis = horizontal ? HorizontalWheelAxis : VerticalWheelAxis;
            const double delta = horizontal ? event->delta_x : event->delta_y;
            // Reduced to a single step whatever the distance: GDK's downward and rightward deltas
            // are positive and become -1, as in the plain directions above. Equal components count
            // as vertical, and two zeros send no event.
            input.wheelDelta = delta < 0 ? 1 : delta > 0 ? -1 : 0;
            if (input.wheelDelta == 0)
                return TRUE;
            break;
        }
        }
        w->loop->deliverInput(input);
        return TRUE;
    })), record);

    // Serves both press and release. A key runs through up to four stages: modifier change, menu
    // key equivalent, the window's handler, and last the input method.
    auto onKey = +[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        const bool press = event->type == GDK_KEY_PRESS;
        InputEvent input;
        input.window = w->identifier;
        GdkDisplay* display = gtk_widget_get_display(w->widget);
        if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
            gdouble x = 0, y = 0;
            // A key event carries no usable pointer position, so the pointer is asked for its
            // place on the root window, in the same screen coordinates as the mouse events.
            GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(w->widget));
            gdk_window_get_device_position_double(root, gdk_seat_get_pointer(seat), &x, &y, nullptr);
            input.x = x;
            input.y = y;
        }
        if (isModifierKey(event->keyval)) {
            // The state of a modifier's own event is the one before it.
            guint state = event->state;
            const guint mask = maskOfModifierKey(event->keyval);
            // Pressing Shift alone arrives with the Shift bit still clear and releasing it arrives
            // with the bit set. Setting or clearing the key's own bit reports the state as it is
            // after the event.
            state = press ? (state | mask) : (state & ~mask);
            input.kind = InputEvent::ModifiersChanged;
            input.modifiers = modifiersOf(state);
            w->loop->deliverInput(input);
            return TRUE;
        }
        // Key equivalents of the menu bar come before the window's own keys.
        if (press && w->loop->_waitDepth == 0) {
            // Shift by itself does not make a key equivalent, otherwise typing a capital letter
            // could choose a menu item. It is still passed on, so that Control-S and
            // Control-Shift-S stay different. During a tracking wait the menus are left alone.
            const unsigned held = modifiersOf(event->state) & (ShiftModifier | ControlModifier | AltModifier | SuperModifier);
            if ((held & (ControlModifier | AltModifier | SuperModifier)) && Menus::shared().performKeyEquivalent(event->keyval, held))
                return TRUE;
        }
        // Modifier keys return earlier and leave lastPressedKeyval alone, so pressing Shift during
        // a held key does not make its next press count as new.
        input.kind = !press ? InputEvent::KeyUp : (w->lastPressedKeyval == event->keyval ? InputEvent::KeyRepeat : InputEvent::KeyDown);
        w->lastPressedKeyval = press ? event->keyval : 0;
        input.modifiers = modifiersOf(event->state);
        input.keySymbol = event->keyval;
        input.character = gdk_keyval_to_unicode(event->keyval);
        guint plain = 0;
        // Translates the same physical key again with no modifiers, in the event's own layout
        // group, so Shift with the 1 key can give "!" as the character and "1" as the unmodified
        // one. On failure the field keeps its default.
        if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display), event->hardware_keycode,
                GdkModifierType(0), event->group, &plain, nullptr, nullptr, nullptr))
            input.unmodifiedCharacter = gdk_keyval_to_unicode(plain);
        const bool handled = w->loop->deliverInput(input);
        // A key the framework left alone goes to the input method, which
        // answers with text input.
        if (!handled && w->inputMethod && w->loop->_waitDepth == 0)
            gtk_im_context_filter_keypress(w->inputMethod, event);
        return TRUE;
    };
    g_signal_connect(record->widget, "key-press-event", G_CALLBACK(onKey), record);
    g_signal_connect(record->widget, "key-release-event", G_CALLBACK(onKey), record);

    g_signal_connect(area, "draw", G_CALLBACK((+[](GtkWidget* widget, cairo_t* cairo, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        GdkWindow* gdkWindow = gtk_widget_get_window(widget);
        // Asked before painting. When the backing cannot be painted or is not of the current size,
        // the content is drawn later from the idle call and not inside the draw signal.
        const bool fits = PlatformHasWindowBackingOfCurrentSize(gdkWindow);
        if (!PlatformPaintWindowBacking(gdkWindow, cairo) || !fits)
            w->loop->scheduleDrawContent(w);
        return TRUE;
    })), record);
    g_signal_connect(area, "size-allocate", G_CALLBACK((+[](GtkWidget*, GdkRectangle* allocation, gpointer data) {
        auto* w = static_cast<Window*>(data);
        // Sizes set through setWindowContentSize are already in the record, so their allocation
        // ends here without a report. What goes on below is a size that came from elsewhere, such
        // as the user dragging an edge.
        if (allocation->width == int(w->content.width) && allocation->height == int(w->content.height))
            return;
        int width = allocation->width;
        int height = allocation->height;
        // The owner may hold a dimension or round the size: the window follows its answer.
        if (w->handlers.boundsChanging) {
            w->handlers.boundsChanging(width, height, w->handlers.info);
            if (width != allocation->width || height != allocation->height)
                gtk_window_resize(GTK_WINDOW(w->widget), std::max(1, width), std::max(1, height));
        }
        // The record takes the size really allocated, not the one the owner asked for. If the
        // resize above is granted, another allocation follows and brings the record up to date.
        w->content.width = allocation->width;
        w->content.height = allocation->height;
        if (w->handlers.boundsChanged)
            w->handlers.boundsChanged(BoundsSizeChanged | BoundsUserResize, w->handlers.info);
        w->loop->scheduleDrawContent(w);
    })), record);
    // The place is the one the event reports, not one asked of the server
    // now: while a window manager takes the window in, it passes through
    // places (its frame's first one is the screen's corner) that are not
    // where the window ends up.
    g_signal_connect(record->widget, "configure-event", G_CALLBACK((+[](GtkWidget*, GdkEventConfigure* event, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        if (!gtk_widget_get_mapped(w->area))
            return FALSE;
        int x = 0, y = 0;
        // The event gives the window's place, and the content lies below the menu bar, so the
        // offset is added: a window at y 125 with a 25-pixel bar has its content at 150.
        w->loop->getContentOffset(w, &x, &y);
        x += event->x;
        y += event->y;
        // moveWindowContentTo records its target before moving, so a move that lands where it was
        // asked to is not reported back as a change.
        if (x != int(w->content.x) || y != int(w->content.y)) {
            w->content.x = x;
            w->content.y = y;
            if (w->handlers.boundsChanged)
                w->handlers.boundsChanged(BoundsOriginChanged, w->handlers.info);
        }
        return FALSE;
    })), record);
    gtk_widget_add_events(record->widget, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(record->widget, "property-notify-event", G_CALLBACK((+[](GtkWidget*, GdkEventProperty* event, gpointer data) -> gboolean {
        if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
            readFrameEdges(static_cast<Window*>(data));
        return FALSE;
    })), record);
    g_signal_connect(record->widget, "map-event", G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        readFrameEdges(static_cast<Window*>(data));
        return FALSE;
    })), record);
    g_signal_connect(area, "query-tooltip", G_CALLBACK((+[](GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        // One tag at a time: a shown help tag keeps the hover tag away.
        if (!w->handlers.helpTagContent || w->loop->isShowingHelpTag())
            return FALSE;
        HelpTag tag;
        if (!w->handlers.helpTagContent(w->content.x + x, w->content.y + y, tag, w->handlers.info))
            return FALSE;
        gtk_tooltip_set_text(tooltip, tag.text.c_str());
        // The hot rectangle comes in screen coordinates and GTK wants it relative to the area.
        // Staying inside it keeps the same tip, and leaving it makes GTK ask again.
        GdkRectangle area{int(tag.hotRect.x - w->content.x), int(tag.hotRect.y - w->content.y), int(tag.hotRect.width),
            int(tag.hotRect.height)};
        gtk_tooltip_set_tip_area(tooltip, &area);
        return TRUE;
    })), record);
}

void GtkEventLoop::setWindowInputHandler(WindowIdentifier identifier, InputHandler handler, void* info)
{
    if (Window* window = findWindow(identifier)) {
        window->inputHandler = handler;
        window->inputInfo = info;
    }
}

void GtkEventLoop::setWindowHandlers(WindowIdentifier identifier, const WindowHandlers& handlers)
{
    if (Window* window = findWindow(identifier))
        window->handlers = handlers;
}

// Runs the main context until an input event arrives or the timeout, in seconds, is over. A
// negative timeout waits without limit; zero handles what is ready and returns. Other sources,
// such as timers and drawing, go on running meanwhile, and events queued beyond the first stay for
// the next wait.
EventLoop::WaitResult GtkEventLoop::waitForInputEvent(double timeout, InputEvent& event)
{
    const gint64 deadline = timeout < 0 ? -1 : g_get_monotonic_time() + gint64(timeout * 1e6);
    // Counted and not a flag, because a callback run during the wait may start a wait of its own.
    // While it is above zero, deliverInput queues instead of calling handlers.
    ++_waitDepth;
    WaitResult result = WaitResult::Timeout;
    bool handledWhatWasReady = false;
    for (;;) {
        if (!_waitQueue.empty()) {
            event = _waitQueue.front();
            _waitQueue.pop_front();
            result = WaitResult::Event;
            break;
        }
        if (deadline >= 0 && g_get_monotonic_time() >= deadline) {
            // Past the deadline the loop comes through here twice at most: once to handle what is
            // ready and once, if the queue is still empty, to give up with Timeout.
            if (handledWhatWasReady)
                break;
            // Input already waiting counts however late this runs: on a
            // loaded machine the wake-up below may be due before GDK's
            // queue is looked at, and takes the iteration for itself.
            handledWhatWasReady = true;
            // Limited to 64 rounds so that a source that is always ready cannot hold the wait past
            // its deadline for good. It stops early as soon as an input event is queued.
            for (int round = 0; round < 64 && _waitQueue.empty() && g_main_context_pending(nullptr); ++round)
                g_main_context_iteration(nullptr, FALSE);
            continue;
        }
        // A timeout source wakes the blocking iteration at the deadline.
        guint wake = 0;
        if (deadline >= 0) {
            const gint64 left = std::max<gint64>(0, deadline - g_get_monotonic_time());
            // Rounded up to whole milliseconds: 1500 microseconds left become 2 ms. Rounding down
            // would wake too early and, in the last millisecond, spin with a wait of 0.
            wake = g_timeout_add_full(G_PRIORITY_HIGH, guint((left + 999) / 1000), [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        }
        g_main_context_iteration(nullptr, TRUE);
        if (wake)
            if (GSource* source = g_main_context_find_source_by_id(nullptr, wake))
                g_source_destroy(source);
    }
    --_waitDepth;
    return result;
}

void GtkEventLoop::activateApplication(WindowIdentifier identifier)
{
    if (Window* window = findWindow(identifier))
        gtk_window_present(GTK_WINDOW(window->widget));
}

EventLoop::DrawingTarget GtkEventLoop::getWindowDrawingTarget(WindowIdentifier identifier)
{
    Window* window = findWindow(identifier);
    return DrawingTarget{window ? gtk_widget_get_window(window->area) : nullptr, nullptr};
}

// Both rectangles come from what the events told and what was asked for,
// never from the server at the moment of the call: a caller that reads them
// twice while a window manager takes the window in gets the same answers,
// so a frame worked out from one and given back through the other stays
// where it was.
ScreenRect GtkEventLoop::getWindowContentRect(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window ? window->content : ScreenRect{};
}

// The content grown by the menu bar and the frame. Content at (100, 150) sized 400 by 300, with a
// 25-pixel bar and frame edges of 1 left, right and below and 20 on top, gives (99, 105) sized 402
// by 346. Unmapped windows answer with the content alone.
ScreenRect GtkEventLoop::getWindowOuterRect(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    if (!window)
        return {};
    if (!gtk_widget_get_mapped(window->widget))
        return window->content;
    int x = 0, y = 0;
    getContentOffset(window, &x, &y);
    const ScreenRect& content = window->content;
    return ScreenRect{content.x - x - window->frameLeft, content.y - y - window->frameTop,
        content.width + x + window->frameLeft + window->frameRight, content.height + y + window->frameTop + window->frameBottom};
}

void GtkEventLoop::readFrameEdges(Window* record)
{
    GdkWindow* top = gtk_widget_get_window(record->widget);
    if (!top)
        return;
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    // Reset first, so a property that is missing or has an unexpected form leaves zero edges and
    // not those of an earlier frame.
    record->frameLeft = record->frameRight = record->frameTop = record->frameBottom = 0;
    if (!gdk_property_get(top, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"), gdk_atom_intern_static_string("CARDINAL"), 0,
            4 * 4, FALSE, &type, &format, &length, &data))
        return;
    // Format 32 comes as longs, whatever their size.
    if (format == 32 && length == int(4 * sizeof(long))) {
        const long* edges = reinterpret_cast<const long*>(data);
        record->frameLeft = int(edges[0]);
        record->frameRight = int(edges[1]);
        record->frameTop = int(edges[2]);
        record->frameBottom = int(edges[3]);
    }
    g_free(data);
}

void GtkEventLoop::setWindowContentSize(WindowIdentifier identifier, int width, int height)
{
    Window* window = findWindow(identifier);
    if (!window)
        return;
    width = std::max(1, width);
    height = std::max(1, height);
    // Recorded before the calls below: requestFixedContentSize reads the size from the record, and
    // the allocation that follows is then recognized as the program's own.
    window->content.width = width;
    window->content.height = height;
    const int bar = getMenuBarHeight(window);
    requestFixedContentSize(window);
    gtk_window_set_default_size(GTK_WINDOW(window->widget), width, height + bar);
    gtk_window_resize(GTK_WINDOW(window->widget), width, height + bar);
}

void GtkEventLoop::moveWindowContentTo(WindowIdentifier identifier, int x, int y)
{
    Window* window = findWindow(identifier);
    if (!window)
        return;
    window->content.x = x;
    window->content.y = y;
    placeContent(window);
}

// Centres the content, not the frame, in the usable part of the screen. Content of 400 by 300 in a
// usable area of 1000 by 770 starting at (0, 30) goes to (300, 265).
void GtkEventLoop::centerWindow(WindowIdentifier identifier)
{
    ScreenRect whole, usable;
    if (!findWindow(identifier) || !getScreenBounds(identifier, whole, usable))
        return;
    const ScreenRect content = getWindowContentRect(identifier);
    moveWindowContentTo(identifier, int(usable.x + (usable.width - content.width) / 2), int(usable.y + (usable.height - content.height) / 2));
}

void GtkEventLoop::setWindowResizable(WindowIdentifier identifier, bool resizable)
{
    if (Window* window = findWindow(identifier)) {
        gtk_window_set_resizable(GTK_WINDOW(window->widget), resizable);
        // A fixed-size GTK window takes its size from what its content requests, so switching the
        // mode has to set or lift that request as well.
        requestFixedContentSize(window);
    }
}

void GtkEventLoop::setWindowMinContentSize(WindowIdentifier identifier, int width, int height)
{
    Window* window = findWindow(identifier);
    if (!window)
        return;
    GdkGeometry geometry{};
    geometry.min_width = std::max(1, width);
    geometry.min_height = std::max(1, height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window->widget), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// Looks for a monitor in three steps: the one the window is on, if it is mapped, then the primary
// one, then the first. The primary step can fail, as a display need not name one. On false, both
// rectangles are left as they were.
bool GtkEventLoop::getScreenBounds(WindowIdentifier identifier, ScreenRect& whole, ScreenRect& usable) const
{
    Window* window = findWindow(identifier);
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    GdkMonitor* monitor = nullptr;
    if (window && gtk_widget_get_window(window->widget) && gtk_widget_get_mapped(window->widget))
        monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window->widget));
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return false;
    GdkRectangle geometry{}, workarea{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    whole = ScreenRect{double(geometry.x), double(geometry.y), double(geometry.width), double(geometry.height)};
    usable = ScreenRect{double(workarea.x), double(workarea.y), double(workarea.width), double(workarea.height)};
    return true;
}

void GtkEventLoop::setWindowModified(WindowIdentifier identifier, bool modified)
{
    Window* window = findWindow(identifier);
    if (!window || window->isModified == modified)
        return;
    window->isModified = modified;
    // A copy, because setWindowTitle takes a reference and assigns to this same field. Setting the
    // title again is what adds or removes the star.
    const std::string title = window->title;
    setWindowTitle(identifier, title);
}

// A null image, or one without pixels or size, clears the window's own cursor, so the area shows
// the inherited one.
void GtkEventLoop::setWindowCursor(WindowIdentifier identifier, const CursorImage* image)
{
    Window* window = findWindow(identifier);
    if (!window)
        return;
    GdkCursor* cursor = nullptr;
    if (image && image->pixels && image->width > 0 && image->height > 0) {
        // The pixbuf takes straight RGBA bytes.
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image->width, image->height);
        if (pixbuf) {
            guchar* row = gdk_pixbuf_get_pixels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            for (int y = 0; y < image->height; ++y, row += stride)
                for (int x = 0; x < image->width; ++x) {
                    const uint32_t p = image->pixels[y * image->width + x];
                    const unsigned a = p >> 24;
                    // The source colours are multiplied by alpha and the pixbuf wants them undone:
                    // with alpha 128, a stored 64 becomes 64 * 255 / 128 = 127. Alpha 0 gives 0
                    // and avoids the division, and the cap holds a colour larger than its alpha at
                    // 255.
                    auto straight = [a](unsigned c) { return guchar(a ? std::min(255u, c * 255 / a) : 0); };
                    row[4 * x] = straight((p >> 16) & 0xff);
                    row[4 * x + 1] = straight((p >> 8) & 0xff);
                    row[4 * x + 2] = straight(p & 0xff);
                    row[4 * x + 3] = guchar(a);
                }
            cursor = gdk_cursor_new_from_pixbuf(gtk_widget_get_display(window->widget), pixbuf, image->hotSpotX, image->hotSpotY);
            g_object_unref(pixbuf);
        }
    }
    // The old cursor goes after the new one is built. The record keeps the reference and
    // destroyWindow drops the last one.
    if (window->cursor)
        g_object_unref(window->cursor);
    window->cursor = cursor;
    gdk_window_set_cursor(gtk_widget_get_window(window->area), cursor);
}

// One pop-up, made on first use and kept until the destructor, serves all windows; a new call
// changes its text and moves it.
void GtkEventLoop::showHelpTag(WindowIdentifier window, const HelpTag& tag)
{
    if (!_helpTagWindow) {
        GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_TOOLTIP);
        GtkWidget* label = gtk_label_new("");
        gtk_widget_set_margin_start(label, 4);
        gtk_widget_set_margin_end(label, 4);
        gtk_widget_set_margin_top(label, 2);
        gtk_widget_set_margin_bottom(label, 2);
        gtk_container_add(GTK_CONTAINER(popup), label);
        gtk_widget_show(label);
        _helpTagWindow = popup;
    }
    GtkWidget* popup = GTK_WIDGET(_helpTagWindow);
    gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(popup))), tag.text.c_str());
    int width = 0, height = 0;
    // Measured after the text is set, since the side placements below depend on the tag's size.
    gtk_widget_get_preferred_width(popup, nullptr, &width);
    gtk_widget_get_preferred_height(popup, nullptr, &height);
    const ScreenRect& hot = tag.hotRect;
    // By default the tag sits 4 pixels below the hot rectangle, at its left edge. For a rectangle
    // at (200, 100) sized 80 by 20 that is (200, 124); a tag of 60 by 16 placed outside on the
    // left goes to (136, 102).
    double x = hot.x, y = hot.y + hot.height + 4;
    switch (tag.side) {
    case HelpTagOutsideLeftCentered:
        x = hot.x - width - 4;
        y = hot.y + (hot.height - height) / 2;
        break;
    case HelpTagInsideLeftCentered:
        y = hot.y + (hot.height - height) / 2;
        break;
    case HelpTagOutsideRightBottomAligned:
        x = hot.x + hot.width + 4;
        y = hot.y + hot.height - height;
        break;
    default:
        break;
    }
    gtk_window_move(GTK_WINDOW(popup), int(x), int(y));
    // The tag has to be visible before the query below, because the query-tooltip handler refuses
    // a hover tag by asking isShowingHelpTag.
    gtk_widget_show(popup);
    // A hover tag already up asks again, finds the shown tag and goes.
    if (Window* record = findWindow(window))
        gtk_widget_trigger_tooltip_query(record->area);
}

bool GtkEventLoop::isShowingHelpTag() const
{
    return _helpTagWindow && gtk_widget_get_visible(GTK_WIDGET(_helpTagWindow));
}

void GtkEventLoop::hideHelpTag()
{
    if (_helpTagWindow)
        gtk_widget_hide(GTK_WIDGET(_helpTagWindow));
}

} // namespace Platform

//==============================================================================
// The menu bar of document windows

namespace Platform {

namespace {

// Bounds the recursion in fillMenuShell, so a menu that contains itself, directly or through
// others, cannot recurse without end.
constexpr int kMaximumMenuDepth = 64;

// The way back from modifiersOf, used for the shortcut shown beside a menu item. Caps Lock is left
// out, as it is no part of a shortcut.
GdkModifierType gdkModifiersOf(unsigned modifiers)
{
    unsigned state = 0;
    if (modifiers & ShiftModifier)
        state |= GDK_SHIFT_MASK;
    if (modifiers & ControlModifier)
        state |= GDK_CONTROL_MASK;
    if (modifiers & AltModifier)
        state |= GDK_MOD1_MASK;
    if (modifiers & SuperModifier)
        state |= GDK_SUPER_MASK;
    return GdkModifierType(state);
}

// The widget carries its menu and position as object data, set in fillMenuShell, so one handler
// serves all items and needs no record that could go away before the widget.
void onMenuItemActivate(GtkMenuItem* item, gpointer)
{
    const auto menu = MenuIdentifier(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "zephra-menu")));
    const int position = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "zephra-position"));
    Menus::shared().chooseItem(menu, position);
}

void onMenuShow(GtkWidget*, gpointer data) { Menus::shared().willOpenMenu(MenuIdentifier(GPOINTER_TO_SIZE(data))); }

// Adds one widget per item, separators included, so that index and position keep matching for
// menusDidChange. Submenus are filled by recursion into the same map.
void fillMenuShell(GtkWidget* shell, MenuIdentifier menu, std::map<MenuIdentifier, std::vector<GtkWidget*>>& widgets, int depth)
{
    Menus& menus = Menus::shared();
    // This reference stays valid while the recursion adds other menus to the map, since inserting
    // into a std::map does not move its entries.
    std::vector<GtkWidget*>& shown = widgets[menu];
    const int count = menus.getItemCount(menu);
    for (int position = 1; position <= count; ++position) {
        const MenuItemRecord* item = menus.getItem(menu, position);
        GtkWidget* widget = nullptr;
        if (item->isSeparator)
            widget = gtk_separator_menu_item_new();
        else if (item->isChecked) {
            widget = gtk_check_menu_item_new_with_label(item->text.c_str());
            // Setting the check emits "activate", so it is done before the handler is connected
            // below; in the other order, building the bar would choose each checked item.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
        } else
            widget = gtk_menu_item_new_with_label(item->text.c_str());
        gtk_widget_set_sensitive(widget, item->isEnabled && !item->isSeparator);
        if (item->submenu && depth < kMaximumMenuDepth && menus.isMenu(item->submenu)) {
            GtkWidget* submenu = gtk_menu_new();
            fillMenuShell(submenu, item->submenu, widgets, depth + 1);
            g_signal_connect(submenu, "show", G_CALLBACK(onMenuShow), GSIZE_TO_POINTER(gsize(item->submenu)));
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        } else if (!item->isSeparator) {
            g_object_set_data(G_OBJECT(widget), "zephra-menu", GSIZE_TO_POINTER(gsize(menu)));
            g_object_set_data(G_OBJECT(widget), "zephra-position", GINT_TO_POINTER(position));
            g_signal_connect(widget, "activate", G_CALLBACK(onMenuItemActivate), nullptr);
            if (item->keySymbol)
                if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), item->keySymbol, gdkModifiersOf(item->modifiers));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
        gtk_widget_show(widget);
        shown.push_back(widget);
    }
}

} // namespace

void* GtkEventLoop::getWindowMenuBar(WindowIdentifier identifier) const
{
    Window* window = findWindow(identifier);
    return window ? window->menuBar : nullptr;
}

// 0 when there is no bar or it is hidden, otherwise its natural height. This works before the
// window is shown, because visibility here is the bar's own flag.
int GtkEventLoop::getMenuBarHeight(const Window* record) const
{
    if (!record->menuBar || !gtk_widget_get_visible(record->menuBar))
        return 0;
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(record->menuBar, &minimum, &natural);
    return natural;
}

void GtkEventLoop::rebuildMenuBar(Window* record)
{
    if (!record->menuBar)
        return;
    const int oldHeight = getMenuBarHeight(record);
    // Emptied before the widgets are destroyed, so that the map does not hold pointers to freed
    // widgets.
    record->menuItems.clear();
    GList* children = gtk_container_get_children(GTK_CONTAINER(record->menuBar));
    for (GList* child = children; child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
    const MenuIdentifier bar = Menus::shared().getMenuBar();
    if (bar)
        fillMenuShell(record->menuBar, bar, record->menuItems, 0);
    // An empty bar is hidden, which makes getMenuBarHeight answer 0, so the window takes no space
    // for it.
    gtk_widget_set_visible(record->menuBar, bar && Menus::shared().getItemCount(bar) > 0);
    const int newHeight = getMenuBarHeight(record);
    // With an unchanged height the window is left alone. If a 25-pixel bar appears over content
    // 300 high at y 150, the window becomes 325 high and moves to y 125, and the content stays
    // put.
    if (newHeight == oldHeight)
        return;
    // The content keeps its size and its place: the window grows by the bar
    // and moves up by it.
    const int width = std::max(1, int(record->content.width)), height = std::max(1, int(record->content.height)) + newHeight;
    gtk_window_set_default_size(GTK_WINDOW(record->widget), width, height);
    gtk_window_resize(GTK_WINDOW(record->widget), width, height);
    placeContent(record);
}

// Gives the content's place within the window, which is what separates the two positions:
// placeContent subtracts it and the configure handler adds it. It also works before the area
// exists, answering with the bar's height.
void GtkEventLoop::getContentOffset(const Window* record, int* x, int* y) const
{
    *x = 0;
    *y = getMenuBarHeight(record);
    if (record->area && gtk_widget_get_realized(record->area) && gtk_widget_get_visible(record->area)) {
        GtkAllocation allocation{};
        gtk_widget_get_allocation(record->area, &allocation);
        // Before its first allocation the area lies just below the bar.
        if (allocation.width > 1 || allocation.height > 1)
            gtk_widget_translate_coordinates(record->area, record->widget, 0, 0, x, y);
        *y = std::max(*y, getMenuBarHeight(record));
    }
}

// Moves the window so that the content lands on the recorded place. Callers update
// record->content, or the bar, beforehand.
void GtkEventLoop::placeContent(Window* record)
{
    int x = 0, y = 0;
    getContentOffset(record, &x, &y);
    gtk_window_move(GTK_WINDOW(record->widget), int(record->content.x) - x, int(record->content.y) - y);
}

// Resizable windows have the request lifted with -1, since a size request is also a minimum and
// would keep the user from making the window smaller.
void GtkEventLoop::requestFixedContentSize(Window* record)
{
    if (!record->area)
        return;
    if (gtk_window_get_resizable(GTK_WINDOW(record->widget)))
        gtk_widget_set_size_request(record->area, -1, -1);
    else
        gtk_widget_set_size_request(record->area, std::max(1, int(record->content.width)), std::max(1, int(record->content.height)));
}

// Several menu changes in a row lead to one rebuild of all windows. Putting it off also means that
// an item whose own action changes the menus is not destroyed in the middle of its activate
// signal.
void GtkEventLoop::scheduleMenuBarRebuild()
{
    if (_menuBarRebuildSource)
        return;
    _menuBarRebuildSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE + 10, [](gpointer data) -> gboolean {
        auto* loop = static_cast<GtkEventLoop*>(data);
        // Cleared before the rebuilding, so that a change made from now on schedules a new pass.
        loop->_menuBarRebuildSource = 0;
        for (auto& entry : loop->_windows)
            loop->rebuildMenuBar(entry.second.get());
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

// Called as the mirror of Menus. Changes of structure rebuild the bars later; other changes are
// written into the existing widgets of each window that shows the menu.
void GtkEventLoop::menusDidChange(MenuIdentifier menu, bool structure)
{
    if (structure) {
        scheduleMenuBarRebuild();
        return;
    }
    // Texts and enabled states change in place: menus about to open show them at once.
    Menus& menus = Menus::shared();
    for (auto& entry : _windows) {
        auto found = entry.second->menuItems.find(menu);
        if (found == entry.second->menuItems.end())
            continue;
        const std::vector<GtkWidget*>& widgets = found->second;
        // The count can differ while a rebuild is still pending, or when the same menu was shown
        // in two places and its widgets were collected together. Index and position then no longer
        // match, so the widgets are left for the rebuild.
        if (int(widgets.size()) != menus.getItemCount(menu)) {
            scheduleMenuBarRebuild();
            continue;
        }
        for (size_t i = 0; i < widgets.size(); ++i) {
            const MenuItemRecord* item = menus.getItem(menu, int(i) + 1);
            if (item->isSeparator)
                continue;
            gtk_widget_set_sensitive(widgets[i], item->isEnabled);
            gtk_menu_item_set_label(GTK_MENU_ITEM(widgets[i]), item->text.c_str());
        }
    }
}

} // namespace Platform

