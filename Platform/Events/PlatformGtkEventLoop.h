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
// modal; alerts are GtkMessageDialogs. The menu bar of Platform::Menus shows
// as a GtkMenuBar at the top of every document window, above the content
// area; its key equivalents (Control for Command) act from any window.
//
// Threads: as Platform::EventLoop; create, run and the timers on the main thread.
#pragma once

#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformMenus.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class GtkEventLoop : public EventLoop, public MenuMirror {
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

    void setWindowInputHandler(WindowIdentifier window, InputHandler handler, void* info) override;
    void setWindowHandlers(WindowIdentifier window, const WindowHandlers& handlers) override;
    WaitResult waitForInputEvent(double timeout, InputEvent& event) override;
    bool isApplicationActive() const override { return _isActive; }
    void activateApplication(WindowIdentifier window) override;
    DrawingTarget getWindowDrawingTarget(WindowIdentifier window) override;
    ScreenRect getWindowContentRect(WindowIdentifier window) const override;
    ScreenRect getWindowOuterRect(WindowIdentifier window) const override;
    void setWindowContentSize(WindowIdentifier window, int width, int height) override;
    void moveWindowContentTo(WindowIdentifier window, int x, int y) override;
    void centerWindow(WindowIdentifier window) override;
    void setWindowResizable(WindowIdentifier window, bool resizable) override;
    void setWindowMinContentSize(WindowIdentifier window, int width, int height) override;
    bool getScreenBounds(WindowIdentifier window, ScreenRect& whole, ScreenRect& usable) const override;
    void setWindowModified(WindowIdentifier window, bool modified) override;
    void setWindowCursor(WindowIdentifier window, const CursorImage* image) override;
    // One help tag at a time: while a shown tag is up, the window offers no
    // hover tag of its own.
    void showHelpTag(WindowIdentifier window, const HelpTag& tag) override;
    void hideHelpTag() override;
    bool isShowingHelpTag() const;

    // The window's top-level widget and its drawing area (GtkWidget*), nil
    // for an unknown window (the smoke test sends its events there).
    void* getWindowWidget(WindowIdentifier window) const;
    void* getWindowDrawingArea(WindowIdentifier window) const;
    // Hands a record to the window's handler, or to a wait running now.
    bool deliverInput(InputEvent& event);

    // The dialog of the innermost alert running now, nil when none runs (the
    // smoke test sends its keys there).
    void* getRunningAlertWidget() const { return _runningAlerts.empty() ? nullptr : _runningAlerts.back(); }
    // The quit request of a signal, or of Ctrl+Q in an alert, from the loop.
    void deliverQuitRequest();

    // The window's menu bar (GtkWidget*), nil for windows without one.
    void* getWindowMenuBar(WindowIdentifier window) const;
    void menusDidChange(MenuIdentifier menu, bool structure) override;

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

    void connectInputSignals(Window* record);
    // The menu bar of a document window, built again from the table.
    void rebuildMenuBar(Window* record);
    void scheduleMenuBarRebuild();
    int getMenuBarHeight(const Window* record) const;
    unsigned _menuBarRebuildSource = 0;
    // Where the content lies in the top-level window: below the menu bar.
    void getContentOffset(const Window* record, int* x, int* y) const;
    // Takes the frame edges the window manager gives the window.
    static void readFrameEdges(Window* record);
    // Moves the top-level window so that its content lies at the content's
    // recorded place, whatever the window manager's frame around it.
    void placeContent(Window* record);
    // A window of fixed size asks for its content's size, so that it gets it
    // whenever its menu bar comes and whatever the window manager does first.
    void requestFixedContentSize(Window* record);
    void scheduleDrawContent(Window* record);

    // Input taken while a wait runs, for the wait.
    std::deque<InputEvent> _waitQueue;
    int _waitDepth = 0;
    void* _helpTagWindow = nullptr;
    unsigned _wakeUpSource = 0;
    ApplicationHandlers _handlers;
    bool _areApplicationSourcesInstalled = false;
    unsigned _signalSources[2] = {0, 0};
    void* _volumeMonitor = nullptr;
    bool _isActive = false;
    int _focusedWindowCount = 0;
    // The pending check whether the focus left the program; it names the loop.
    unsigned _deactivationCheckSource = 0;
    std::map<WindowIdentifier, std::unique_ptr<Window>> _windows;
    std::vector<WindowIdentifier> _windowOrder;
    std::vector<void*> _runningAlerts;
    uint64_t _lastTimer = 0;
    std::map<uint64_t, std::unique_ptr<Timer>> _timers;
};

} // namespace Platform
