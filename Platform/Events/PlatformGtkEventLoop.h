// The real event loop: GTK 3's main loop (the GLib main context under
// gtk_main). Timers are GLib timeouts; the wake-up is an eventfd that the main
// context watches, so a post from another thread (the audio thread included)
// only writes eight bytes.
//
//     std::unique_ptr<Platform::GtkEventLoop> loop = Platform::GtkEventLoop::create();
//     if (!loop) ...                      // no display: run headless instead
//     loop->addTimer(0, false, &launched, app);
//     loop->run();
//
// Threads: as Platform::EventLoop; create, run and the timers on the main thread.
#pragma once

#include "Platform/Events/PlatformEventLoop.h"

#include <map>
#include <memory>

namespace Platform {

class GtkEventLoop : public EventLoop {
public:
    // Opens the display (once per process) and the wake-up descriptor; nil
    // when no display can be opened or the descriptor cannot be made.
    static std::unique_ptr<GtkEventLoop> create();
    // Whether GTK could open a display, asked once per process.
    static bool canOpenDisplay();
    ~GtkEventLoop() override;
    // The display's beep; nothing without a display.
    static void beep();

    void run() override;
    void quit() override;
    int getRunDepth() const override;

    uint64_t addTimer(double seconds, bool repeats, Callback function, void* info) override;
    void removeTimer(uint64_t timer) override;
    int getTimerCount() const override { return int(_timers.size()); }

private:
    struct Timer;
    GtkEventLoop() = default;
    static int onTimeout(void* data);
    static int onWakeUp(int descriptor, unsigned condition, void* data);

    unsigned _wakeUpSource = 0;
    uint64_t _lastTimer = 0;
    std::map<uint64_t, std::unique_ptr<Timer>> _timers;
};

} // namespace Platform
