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
// The application's side: activation when the program's first window gains
// the focus and deactivation when its last loses it; SIGTERM and SIGINT become
// the quit request, delivered through the loop; volumes come from GIO's
// volume monitor; modal loops are nested GLib main loops with the window
// modal; alerts are GtkMessageDialogs.
//
// Threads: as Platform::EventLoop; create, run and the timers on the main thread.
#pragma once

#include "Platform/Events/PlatformEventLoop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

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

    void setApplicationHandlers(const ApplicationHandlers& handlers) override;

    WindowIdentifier createWindow(const WindowStyle& style) override;
    void destroyWindow(WindowIdentifier window) override;
    void showWindow(WindowIdentifier window) override;
    void hideWindow(WindowIdentifier window) override;
    bool isWindowVisible(WindowIdentifier window) const override;
    bool isWindowCollapsed(WindowIdentifier window) const override;
    void setWindowCollapsed(WindowIdentifier window, bool collapsed) override;
    void setWindowTitle(WindowIdentifier window, const std::string& title) override;
    std::string getWindowTitle(WindowIdentifier window) const override;
    std::vector<WindowIdentifier> getWindowsFrontToBack() const override;

    void runModalLoop(WindowIdentifier window) override;
    void quitModalLoop(WindowIdentifier window) override;
    bool isWindowModal(WindowIdentifier window) const override;
    int runAlert(const AlertRequest& request) override;
    bool takeUserCancelEvent() override;

    // The dialog of the innermost alert running now, nil when none runs (the
    // smoke test sends its keys there).
    void* getRunningAlertWidget() const { return _runningAlerts.empty() ? nullptr : _runningAlerts.back(); }
    // The quit request of a signal, from the loop.
    void deliverQuitRequest();

private:
    struct Timer;
    struct Window;
    Window* findWindow(WindowIdentifier window) const;
    void bringToFront(WindowIdentifier window);
    void windowFocusChanged(WindowIdentifier window, bool hasFocus);
    static void checkDeactivation(void* data);
    GtkEventLoop() = default;
    static int onTimeout(void* data);
    static int onWakeUp(int descriptor, unsigned condition, void* data);

    unsigned _wakeUpSource = 0;
    ApplicationHandlers _handlers;
    bool _areApplicationSourcesInstalled = false;
    unsigned _signalSources[2] = {0, 0};
    void* _volumeMonitor = nullptr;
    bool _isActive = false;
    int _focusedWindowCount = 0;
    std::map<WindowIdentifier, std::unique_ptr<Window>> _windows;
    std::vector<WindowIdentifier> _windowOrder;
    std::vector<void*> _runningAlerts;
    uint64_t _lastTimer = 0;
    std::map<uint64_t, std::unique_ptr<Timer>> _timers;
};

} // namespace Platform
