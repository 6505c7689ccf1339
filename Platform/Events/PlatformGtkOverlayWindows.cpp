// Overlay windows on GTK 3's X11 backend: a hosted editor draws into the
// overlay's X11 window, and absolute screen positions need X11 as well.
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Events/PlatformOverlayWindows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

namespace Platform {

struct GtkOverlayWindows::Overlay {
    GtkWidget* widget = nullptr;
    GtkWidget* hostWidget = nullptr;
    ScreenRect content;
    // The size last asked for: a configure of another size is the user's.
    int requestedWidth = 0;
    int requestedHeight = 0;
    OverlayStacking stacking = OverlayStacking::InFront;
};

struct GtkOverlayWindows::Handler {
    // Cleared by GObject when the widget goes away first.
    GtkWidget* widget = nullptr;
    std::vector<gulong> signals;
    HostWindowHandler hostHandler = nullptr;
    OverlayWindowHandler overlayHandler = nullptr;
    void* info = nullptr;
    GtkOverlayWindows::Overlay* overlay = nullptr;
};

namespace {

using Overlay = GtkOverlayWindows::Overlay;
using Handler = GtkOverlayWindows::Handler;

void tellHost(Handler* handler, HostWindowEvent event) { handler->hostHandler(event, handler->info); }

gboolean hostConfigured(GtkWidget*, GdkEvent*, gpointer data)
{
    tellHost(static_cast<Handler*>(data), HostWindowEvent::BoundsChanged);
    return FALSE;
}

gboolean hostMapped(GtkWidget*, GdkEvent*, gpointer data)
{
    tellHost(static_cast<Handler*>(data), HostWindowEvent::Shown);
    return FALSE;
}

gboolean hostUnmapped(GtkWidget*, GdkEvent*, gpointer data)
{
    tellHost(static_cast<Handler*>(data), HostWindowEvent::Hidden);
    return FALSE;
}

gboolean hostStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
        tellHost(static_cast<Handler*>(data),
            (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) ? HostWindowEvent::Collapsed : HostWindowEvent::Expanded);
    return FALSE;
}

gboolean hostFocusIn(GtkWidget*, GdkEvent*, gpointer data)
{
    tellHost(static_cast<Handler*>(data), HostWindowEvent::Activated);
    return FALSE;
}

gboolean hostFocusOut(GtkWidget*, GdkEvent*, gpointer data)
{
    tellHost(static_cast<Handler*>(data), HostWindowEvent::Deactivated);
    return FALSE;
}

void hostDestroyed(GtkWidget*, gpointer data) { tellHost(static_cast<Handler*>(data), HostWindowEvent::Close); }

gboolean overlayPressed(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* handler = static_cast<Handler*>(data);
    handler->overlayHandler(OverlayWindowEvent::ClickActivation, handler->info);
    return FALSE;
}

gboolean overlayFocusIn(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* handler = static_cast<Handler*>(data);
    handler->overlayHandler(OverlayWindowEvent::Activated, handler->info);
    return FALSE;
}

gboolean overlayConfigured(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    auto* handler = static_cast<Handler*>(data);
    Overlay* overlay = handler->overlay;
    if (overlay && (event->width != overlay->requestedWidth || event->height != overlay->requestedHeight)) {
        overlay->requestedWidth = event->width;
        overlay->requestedHeight = event->height;
        handler->overlayHandler(OverlayWindowEvent::BoundsChanged, handler->info);
    }
    return FALSE;
}

void place(Overlay* overlay, const ScreenRect& content)
{
    overlay->content = content;
    overlay->requestedWidth = std::max(1, int(content.width));
    overlay->requestedHeight = std::max(1, int(content.height));
    gtk_window_move(GTK_WINDOW(overlay->widget), int(content.x), int(content.y));
    gtk_window_resize(GTK_WINDOW(overlay->widget), overlay->requestedWidth, overlay->requestedHeight);
}

void applyStacking(Overlay* overlay)
{
    GtkWindow* window = GTK_WINDOW(overlay->widget);
    if (overlay->stacking == OverlayStacking::InFront || !overlay->hostWidget) {
        gtk_window_set_transient_for(window, nullptr);
        gtk_window_set_keep_above(window, TRUE);
        if (GdkWindow* gdkWindow = gtk_widget_get_window(overlay->widget))
            gdk_window_raise(gdkWindow);
        return;
    }
    gtk_window_set_keep_above(window, FALSE);
    gtk_window_set_transient_for(window, GTK_WINDOW(overlay->hostWidget));
    GdkWindow* gdkWindow = gtk_widget_get_window(overlay->widget);
    GdkWindow* hostWindow = gtk_widget_get_window(overlay->hostWidget);
    if (gdkWindow && hostWindow && gtk_widget_get_visible(overlay->widget))
        gdk_window_restack(gdkWindow, hostWindow, TRUE);
}

} // namespace

GtkOverlayWindows::GtkOverlayWindows(GtkEventLoop& loop) : _loop(loop) {}

GtkOverlayWindows::~GtkOverlayWindows()
{
    while (!_handlers.empty())
        removeHandler(_handlers.begin()->first);
    while (!_overlays.empty())
        destroyOverlay(_overlays.begin()->first);
}

GtkOverlayWindows::Overlay* GtkOverlayWindows::find(OverlayIdentifier overlay) const
{
    auto found = _overlays.find(overlay);
    return found == _overlays.end() ? nullptr : found->second;
}

void* GtkOverlayWindows::getWidget(OverlayIdentifier overlay) const
{
    Overlay* record = find(overlay);
    return record ? record->widget : nullptr;
}

int GtkOverlayWindows::createOverlay(WindowIdentifier host, const ScreenRect& content, bool compositing, OverlayIdentifier& overlay)
{
    overlay = 0;
    auto* hostWidget = static_cast<GtkWidget*>(_loop.getWindowWidget(host));
    if (!hostWidget)
        return OverlayUnknownWindowError;
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(hostWidget)))
        return OverlayCannotCreateError;
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget)
        return OverlayCannotCreateError;
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_STRUCTURE_MASK);
    if (compositing)
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
    auto* record = new Overlay;
    record->widget = widget;
    record->hostWidget = hostWidget;
    g_object_add_weak_pointer(G_OBJECT(hostWidget), reinterpret_cast<gpointer*>(&record->hostWidget));
    place(record, content);
    gtk_window_set_default_size(window, record->requestedWidth, record->requestedHeight);
    // The native window exists from here on, for the owner to draw into.
    gtk_widget_realize(widget);
    overlay = makeIdentifier();
    _overlays.emplace(overlay, record);
    return OverlayNoError;
}

void GtkOverlayWindows::destroyOverlay(OverlayIdentifier overlay)
{
    Overlay* record = find(overlay);
    if (!record)
        return;
    std::vector<OverlayHandlerIdentifier> handlers;
    for (const auto& [identifier, handler] : _handlers)
        if (handler->overlay == record)
            handlers.push_back(identifier);
    for (OverlayHandlerIdentifier identifier : handlers)
        removeHandler(identifier);
    if (record->hostWidget)
        g_object_remove_weak_pointer(G_OBJECT(record->hostWidget), reinterpret_cast<gpointer*>(&record->hostWidget));
    gtk_widget_destroy(record->widget);
    _overlays.erase(overlay);
    delete record;
}

uint64_t GtkOverlayWindows::getNativeWindow(OverlayIdentifier overlay) const
{
    Overlay* record = find(overlay);
    GdkWindow* window = record ? gtk_widget_get_window(record->widget) : nullptr;
    return window && GDK_IS_X11_WINDOW(window) ? uint64_t(gdk_x11_window_get_xid(window)) : 0;
}

void GtkOverlayWindows::setContentRect(OverlayIdentifier overlay, const ScreenRect& content)
{
    if (Overlay* record = find(overlay))
        place(record, content);
}

ScreenRect GtkOverlayWindows::getContentRect(OverlayIdentifier overlay) const
{
    Overlay* record = find(overlay);
    if (!record)
        return ScreenRect{};
    ScreenRect rect = record->content;
    rect.width = record->requestedWidth;
    rect.height = record->requestedHeight;
    return rect;
}

void GtkOverlayWindows::showOverlay(OverlayIdentifier overlay)
{
    Overlay* record = find(overlay);
    if (!record)
        return;
    gtk_widget_show(record->widget);
    // A window manager may place a window on mapping: it goes back to its place.
    gtk_window_move(GTK_WINDOW(record->widget), int(record->content.x), int(record->content.y));
    applyStacking(record);
}

void GtkOverlayWindows::hideOverlay(OverlayIdentifier overlay)
{
    if (Overlay* record = find(overlay))
        gtk_widget_hide(record->widget);
}

bool GtkOverlayWindows::isOverlayVisible(OverlayIdentifier overlay) const
{
    Overlay* record = find(overlay);
    return record && gtk_widget_get_visible(record->widget);
}

void GtkOverlayWindows::setStacking(OverlayIdentifier overlay, OverlayStacking stacking)
{
    if (Overlay* record = find(overlay)) {
        record->stacking = stacking;
        applyStacking(record);
    }
}

OverlayStacking GtkOverlayWindows::getStacking(OverlayIdentifier overlay) const
{
    Overlay* record = find(overlay);
    return record ? record->stacking : OverlayStacking::AboveHost;
}

int GtkOverlayWindows::installHostHandler(WindowIdentifier host, HostWindowHandler handler, void* info, OverlayHandlerIdentifier& identifier)
{
    identifier = 0;
    auto* widget = static_cast<GtkWidget*>(_loop.getWindowWidget(host));
    if (!widget || !handler)
        return OverlayUnknownWindowError;
    auto* record = new Handler;
    record->widget = widget;
    record->hostHandler = handler;
    record->info = info;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&record->widget));
    gtk_widget_add_events(widget, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    record->signals = {
        g_signal_connect(widget, "configure-event", G_CALLBACK(hostConfigured), record),
        g_signal_connect(widget, "map-event", G_CALLBACK(hostMapped), record),
        g_signal_connect(widget, "unmap-event", G_CALLBACK(hostUnmapped), record),
        g_signal_connect(widget, "window-state-event", G_CALLBACK(hostStateChanged), record),
        g_signal_connect(widget, "focus-in-event", G_CALLBACK(hostFocusIn), record),
        g_signal_connect(widget, "focus-out-event", G_CALLBACK(hostFocusOut), record),
        g_signal_connect(widget, "destroy", G_CALLBACK(hostDestroyed), record),
    };
    identifier = makeIdentifier();
    _handlers.emplace(identifier, record);
    return OverlayNoError;
}

int GtkOverlayWindows::installOverlayHandler(OverlayIdentifier overlay, OverlayWindowHandler handler, void* info,
    OverlayHandlerIdentifier& identifier)
{
    identifier = 0;
    Overlay* target = find(overlay);
    if (!target || !handler)
        return OverlayUnknownWindowError;
    auto* record = new Handler;
    record->widget = target->widget;
    record->overlayHandler = handler;
    record->info = info;
    record->overlay = target;
    g_object_add_weak_pointer(G_OBJECT(record->widget), reinterpret_cast<gpointer*>(&record->widget));
    record->signals = {
        g_signal_connect(record->widget, "button-press-event", G_CALLBACK(overlayPressed), record),
        g_signal_connect(record->widget, "focus-in-event", G_CALLBACK(overlayFocusIn), record),
        g_signal_connect(record->widget, "configure-event", G_CALLBACK(overlayConfigured), record),
    };
    identifier = makeIdentifier();
    _handlers.emplace(identifier, record);
    return OverlayNoError;
}

void GtkOverlayWindows::removeHandler(OverlayHandlerIdentifier identifier)
{
    auto found = _handlers.find(identifier);
    if (found == _handlers.end())
        return;
    Handler* record = found->second;
    _handlers.erase(found);
    if (record->widget) {
        for (gulong signal : record->signals)
            g_signal_handler_disconnect(record->widget, signal);
        g_object_remove_weak_pointer(G_OBJECT(record->widget), reinterpret_cast<gpointer*>(&record->widget));
    }
    delete record;
}

} // namespace Platform

#include "Platform/Events/PlatformX11MacrosEnd.h"
