// GTK 3 backend of the event loop.
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cmath>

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

GtkEventLoop::~GtkEventLoop()
{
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

} // namespace Platform
