// The main thread's event loop as the framework sees it: run and quit (runs
// nest), one-shot and repeating timers in seconds that call back on the main
// thread, and a wake-up that any thread posts without allocating or locking.
// Two backends: the GTK loop (PlatformGtkEventLoop.h) wherever the program
// runs with a display, and the headless loop below, whose timers run on a
// clock that tests advance.
//
//     Platform::HeadlessEventLoop loop;
//     loop.setWakeUpHandler(&deliverNotifications, nullptr);
//     uint64_t timer = loop.addTimer(0.2, true, &fill, cache);
//     loop.advanceTime(0.5);          // fill runs twice, no sleeping
//     loop.removeTimer(timer);
//
// Callbacks are plain functions: the framework wraps each in its own exception
// barrier, so nothing unwinds through the loop (the GTK backend's frames are C).
//
// Threads: wakeUp (and the headless postEvent) from any thread, the audio
// thread included for wakeUp; everything else on the thread that runs the loop.
#pragma once

#include "Platform/Events/PlatformInput.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PlatformImageSurface;

namespace Platform {

// ------------------------------------------------------------------ the application's side
// The answers of an alert: any way of ending it other than the cancel or the
// other button counts as the default button. AlertDismissed is no answer but
// how the user ended it (Escape, the close box): the headless backend takes
// it queued, as the desktop's alert takes the key. AlertKeepsOpen is what a
// dismissal gives where no answer is harmless: the alert stays up, without a
// close box, until a button is pressed.
enum : int { AlertKeepsOpen = -2, AlertDismissed = -1, AlertDefaultButton = 0, AlertCancelButton = 1, AlertOtherButton = 2 };
// A standard caution alert: the title is the message, the text the explanation
// below it. An empty cancel or other title leaves that button out; the default
// button is always there. dismissalAnswer is the answer that does nothing, the
// one Escape and the close box give: the button titled "Cancel", "No" or
// "Don't ..." wherever it stands, or AlertKeepsOpen when every button acts.
struct AlertRequest {
    std::string title;
    std::string text;
    std::string defaultButton;
    std::string cancelButton;
    std::string otherButton;
    int dismissalAnswer = AlertKeepsOpen;
};
// What Escape and the close box answer: the request's dismissal answer when
// the alert has that button; an alert with the default button alone answers
// it (it only informs); else AlertKeepsOpen. The second button is no
// dismissal of its own: "Delete" or "Activate Anyway" stand there as often
// as "Cancel" does, and Escape used to press them.
int getAnswerOfDismissedAlert(const AlertRequest& request);

using WindowIdentifier = uint64_t;

// What a top-level window looks like; the framework's style masks map onto it.
struct WindowStyle {
    enum Kind { Document, MovableModal, Floating, Overlay, Help };
    Kind kind = Document;
    bool hasCloseBox = false;
    bool hasCollapseBox = false;
    bool hasZoomBox = false;
    bool isResizable = true;
    int contentWidth = 200;
    int contentHeight = 100;
    // Where the content's top-left corner goes on the screen.
    int contentX = 200;
    int contentY = 100;
};

// Where the platform reports what happens to the application as a whole. Each
// function may be nil; all run on the loop's thread, through the loop.
struct ApplicationHandlers {
    void (*didActivate)(void* info) = nullptr;
    void (*didDeactivate)(void* info) = nullptr;
    // Documents handed over: paths in the order they arrived.
    void (*openFiles)(const std::vector<std::string>& paths, void* info) = nullptr;
    // The system asks the program to end (SIGTERM, SIGINT).
    void (*quit)(void* info) = nullptr;
    void (*volumeMounted)(const std::string& path, void* info) = nullptr;
    void (*volumeUnmounted)(const std::string& path, void* info) = nullptr;
    // A window of this program gained (true) or lost the keyboard focus.
    void (*windowFocusChanged)(WindowIdentifier window, bool hasFocus, void* info) = nullptr;
    // The user asked a window to close (its close box).
    void (*windowCloseRequested)(WindowIdentifier window, void* info) = nullptr;
    void* info = nullptr;
};

class EventLoop {
public:
    using Callback = void (*)(void* info);

    EventLoop() = default;
    virtual ~EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // ------------------------------------------------------------------ running
    // Dispatches until quit() is called for this run; a run entered from a
    // callback nests inside the outer one, and quit ends the innermost.
    virtual void run() = 0;
    virtual void quit() = 0;
    // How many runs are active (0 outside run).
    virtual int getRunDepth() const = 0;

    // ------------------------------------------------------------------ timers
    // function(info) on the loop's thread, first after seconds (negative counts
    // as 0) and, when repeating, every seconds after that until removed. A
    // repeating timer of 0 seconds fires once per turn of the loop. Answers
    // the timer's identifier, never 0. Removing an unknown or removed timer,
    // or a timer from inside its own call, is allowed.
    virtual uint64_t addTimer(double seconds, bool repeats, Callback function, void* info) = 0;
    virtual void removeTimer(uint64_t timer) = 0;
    virtual int getTimerCount() const = 0;

    // ------------------------------------------------------------------ wake-up
    // Any thread: makes the loop call the wake-up handler soon, once for every
    // burst of wake-ups posted before the call. One write to an eventfd: no
    // allocation, no lock. False when it could not be posted.
    bool wakeUp() noexcept;
    // Set before the loop runs.
    void setWakeUpHandler(Callback handler, void* info);
    uint64_t getWakeUpCount() const noexcept { return _wakeUpCount.load(std::memory_order_acquire); }

    // ------------------------------------------------------------------ the application
    // Installs the handlers (replacing earlier ones). The real backend starts
    // listening for activation, signals and volumes here, and hands over the
    // files named on the command line as the first open-files request.
    virtual void setApplicationHandlers(const ApplicationHandlers& handlers) = 0;

    // ------------------------------------------------------------------ windows
    // A hidden window; identifiers are never 0 and never reused in the process.
    virtual WindowIdentifier createWindow(const WindowStyle& style) = 0;
    virtual void destroyWindow(WindowIdentifier window) = 0;
    // Shows the window, brings it to the front and gives it the focus.
    virtual void showWindow(WindowIdentifier window) = 0;
    virtual void hideWindow(WindowIdentifier window) = 0;
    virtual bool isWindowVisible(WindowIdentifier window) const = 0;
    virtual bool isWindowCollapsed(WindowIdentifier window) const = 0;
    virtual void setWindowCollapsed(WindowIdentifier window, bool collapsed) = 0;
    virtual void setWindowTitle(WindowIdentifier window, const std::string& title) = 0;
    virtual std::string getWindowTitle(WindowIdentifier window) const = 0;
    // Every live window, the front one first.
    virtual std::vector<WindowIdentifier> getWindowsFrontToBack() const = 0;

    // ------------------------------------------------------------------ modal loops and alerts
    // Runs the loop with the window application-modal until quitModalLoop is
    // called for it; loops nest, each returning when its own window is stopped.
    virtual void runModalLoop(WindowIdentifier window) = 0;
    virtual void quitModalLoop(WindowIdentifier window) = 0;
    virtual bool isWindowModal(WindowIdentifier window) const = 0;
    // Runs the alert modally and answers the button pressed. Ctrl+Q in the
    // alert asks the program to end, as the quit handler is asked; a quit the
    // program refuses leaves the alert up.
    virtual int runAlert(const AlertRequest& request) = 0;
    // Takes the next pending input event off the queue without waiting and
    // without dispatching it; true when it is a user cancel (Escape, or
    // Control with the period key).
    virtual bool takeUserCancelEvent() = 0;

    // ------------------------------------------------------------------ window input
    // The handler that receives the window's mouse, key, modifier and text
    // events (replacing an earlier one; nil removes it). A key it does not
    // handle goes on to the platform's text input, which may answer with a
    // TextInput event.
    virtual void setWindowInputHandler(WindowIdentifier window, InputHandler handler, void* info) = 0;
    virtual void setWindowHandlers(WindowIdentifier window, const WindowHandlers& handlers) = 0;
    enum class WaitResult { Event, Timeout, Failed };
    // Takes the next input event of any window off the queue, not handing it
    // to the window's handler, waiting at most timeout seconds (negative:
    // without limit). Timers and redraws go on meanwhile; window events are
    // handled as they come. A deactivation of the application answers an
    // ApplicationDeactivated event.
    virtual WaitResult waitForInputEvent(double timeout, InputEvent& event) = 0;
    virtual bool isApplicationActive() const = 0;
    // Brings the program to the front with the window.
    virtual void activateApplication(WindowIdentifier window) = 0;

    // ------------------------------------------------------------------ window drawing and geometry
    // Where a window's content is drawn: the real backend's platform window
    // (for PlatformGraphicsContext::createForWindow), or the headless
    // backend's image surface of the content's size. The surface stays valid
    // while the window lives; a size change makes a new one.
    struct DrawingTarget {
        void* platformWindow = nullptr;
        PlatformImageSurface* surface = nullptr;
    };
    virtual DrawingTarget getWindowDrawingTarget(WindowIdentifier window) = 0;
    // Screen coordinates: the content area, and the whole window with the
    // frame the window manager draws (as it reports it).
    virtual ScreenRect getWindowContentRect(WindowIdentifier window) const = 0;
    virtual ScreenRect getWindowOuterRect(WindowIdentifier window) const = 0;
    virtual void setWindowContentSize(WindowIdentifier window, int width, int height) = 0;
    // Moves the window so that its content's top-left corner lies at (x, y).
    virtual void moveWindowContentTo(WindowIdentifier window, int x, int y) = 0;
    // Centres the window on its screen's usable area.
    virtual void centerWindow(WindowIdentifier window) = 0;
    virtual void setWindowResizable(WindowIdentifier window, bool resizable) = 0;
    // The smallest content size the user can drag to.
    virtual void setWindowMinContentSize(WindowIdentifier window, int width, int height) = 0;
    // The screen holding most of the window: its whole bounds and the part
    // windows may use (without panels and docks). False when unknown.
    virtual bool getScreenBounds(WindowIdentifier window, ScreenRect& whole, ScreenRect& usable) const = 0;
    // A modified window shows its title behind a "*"; getWindowTitle answers
    // the title as shown.
    virtual void setWindowModified(WindowIdentifier window, bool modified) = 0;
    // The pointer's shape over the window; nil: the standard arrow.
    virtual void setWindowCursor(WindowIdentifier window, const CursorImage* image) = 0;
    virtual void showHelpTag(WindowIdentifier window, const HelpTag& tag) = 0;
    virtual void hideHelpTag() = 0;

protected:
    static WindowIdentifier makeWindowIdentifier();
    // The descriptor the backend watches; opened by openWakeUpDescriptor.
    int getWakeUpDescriptor() const { return _wakeUpDescriptor; }
    // Answers 0 or the errno of eventfd.
    int openWakeUpDescriptor();
    void closeWakeUpDescriptor();
    // Reads the descriptor, clears the pending flag and calls the handler when
    // a wake-up was pending. True when it called.
    bool deliverWakeUp();
    bool isWakeUpPending() const noexcept { return _isWakeUpPending.load(std::memory_order_acquire); }

private:
    int _wakeUpDescriptor = -1;
    std::atomic<bool> _isWakeUpPending{false};
    std::atomic<uint64_t> _wakeUpCount{0};
    Callback _wakeUpHandler = nullptr;
    void* _wakeUpInfo = nullptr;
};

// The loop without a display: posted events in an in-process queue, timers on
// a virtual clock that moves only when asked to.
class HeadlessEventLoop : public EventLoop {
public:
    using Event = std::function<void()>;

    // A descriptor that cannot be opened leaves wakeUp answering false.
    HeadlessEventLoop();
    ~HeadlessEventLoop() override;

    // Dispatches posted events and wake-ups; when nothing is pending it moves
    // the clock to the next timer and fires it, and with no timer either it
    // waits for another thread's post or wake-up.
    void run() override;
    void quit() override;
    int getRunDepth() const override { return int(_quitRequests.size()); }

    uint64_t addTimer(double seconds, bool repeats, Callback function, void* info) override;
    void removeTimer(uint64_t timer) override;
    int getTimerCount() const override { return int(_timers.size()); }

    // ------------------------------------------------------------------ the test's controls
    // Seconds since the loop was made, on the virtual clock.
    double getTime() const { return _time; }
    // Moves the clock on by seconds, firing every timer that falls due on the
    // way in the order of their due times (the first added among equals; a
    // repeating one as often as it falls due, one of 0 seconds once). Answers
    // the number of fires.
    int advanceTime(double seconds);
    // Any thread: queues an event for the next dispatch.
    void postEvent(Event event);
    // Waits up to timeoutMilliseconds (0: not at all, -1: without limit) for a
    // post or wake-up, then dispatches the posted events in order and the
    // wake-up handler once when a wake-up is pending. Due 0-second timers fire
    // too. Answers the number of dispatches.
    int runOnce(int timeoutMilliseconds);

    // ------------------------------------------------------------------ the application's side
    void setApplicationHandlers(const ApplicationHandlers& handlers) override { _handlers = handlers; }
    const ApplicationHandlers& getApplicationHandlers() const { return _handlers; }
    // What the platform would report, as the test says when.
    void simulateActivation(bool active);
    void simulateOpenFiles(const std::vector<std::string>& paths);
    void simulateQuit();
    void simulateVolume(const std::string& path, bool mounted);
    void simulateWindowFocus(WindowIdentifier window, bool hasFocus);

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
    // The style a window was made with; nil for an unknown window.
    const WindowStyle* getWindowStyle(WindowIdentifier window) const;

    // A modal loop runs the scripted steps in order until its window is
    // stopped; a loop that runs out of steps before that returns, records
    // "unstopped" and counts in getUnstoppedModalLoopCount.
    void runModalLoop(WindowIdentifier window) override;
    void quitModalLoop(WindowIdentifier window) override;
    bool isWindowModal(WindowIdentifier window) const override;
    void queueModalStep(std::function<void()> step);
    int getUnstoppedModalLoopCount() const { return _unstoppedModalLoops; }

    // Alerts answer the queued answers in order, then the default button; a
    // queued step runs inside the alert before it answers (for nesting, or
    // simulateQuit for Ctrl+Q). A queued AlertDismissed answers as Escape does;
    // where that keeps the alert open, it is counted and the alert takes the
    // next queued answer.
    int runAlert(const AlertRequest& request) override;
    void queueAlertAnswer(int answer, std::function<void()> duringAlert = nullptr);
    const std::vector<AlertRequest>& getShownAlerts() const { return _shownAlerts; }
    void clearShownAlerts() { _shownAlerts.clear(); }
    // Dismissals an alert stayed open through, since the loop was made.
    int getRefusedDismissalCount() const { return _refusedDismissals; }

    // Pending input events for takeUserCancelEvent: true a cancel, false another event.
    void queueInputEvent(bool isUserCancel) { _inputEvents.push_back(isUserCancel); }
    bool takeUserCancelEvent() override;

    void setWindowInputHandler(WindowIdentifier window, InputHandler handler, void* info) override;
    void setWindowHandlers(WindowIdentifier window, const WindowHandlers& handlers) override;
    // Without a queued event, moves the clock on by the timeout (firing
    // timers on the way) and answers Timeout; a negative timeout does not wait.
    WaitResult waitForInputEvent(double timeout, InputEvent& event) override;
    bool isApplicationActive() const override { return _isActive; }
    // Makes the application active (reporting didActivate) and the window front.
    void activateApplication(WindowIdentifier window) override;
    DrawingTarget getWindowDrawingTarget(WindowIdentifier window) override;
    ScreenRect getWindowContentRect(WindowIdentifier window) const override;
    // The content grown by the frame insets.
    ScreenRect getWindowOuterRect(WindowIdentifier window) const override;
    void setWindowContentSize(WindowIdentifier window, int width, int height) override;
    void moveWindowContentTo(WindowIdentifier window, int x, int y) override;
    void centerWindow(WindowIdentifier window) override;
    void setWindowResizable(WindowIdentifier window, bool resizable) override;
    void setWindowMinContentSize(WindowIdentifier window, int width, int height) override;
    bool getScreenBounds(WindowIdentifier window, ScreenRect& whole, ScreenRect& usable) const override;
    void setWindowModified(WindowIdentifier window, bool modified) override;
    void setWindowCursor(WindowIdentifier window, const CursorImage* image) override;
    void showHelpTag(WindowIdentifier window, const HelpTag& tag) override;
    void hideHelpTag() override;

    // ------------------------------------------------------------------ the test's window controls
    // Hands the event to its window's input handler now; false without one.
    // A key-down with Control, Alt or Super that is a key equivalent of the
    // menu bar (PlatformMenus.h) goes to its menu item instead.
    bool deliverInputEvent(const InputEvent& event);
    // Queues the event for waitForInputEvent (runOnce delivers what no wait took).
    void postInputEvent(const InputEvent& event);
    int getPostedInputEventCount() const { return int(_inputQueue.size()); }
    // The screen (default 1024 x 768, usable from y 22 down); unreadable
    // makes getScreenBounds answer false.
    void setScreenBounds(const ScreenRect& whole, const ScreenRect& usable, bool readable = true);
    // The frame around the content (default: a 22-point title bar only).
    void setFrameInsets(double left, double top, double right, double bottom);
    // The user drags the window's size: the handler may change the proposal,
    // then the window takes it and reports a user resize.
    void simulateUserResize(WindowIdentifier window, int width, int height);
    void simulateUserMove(WindowIdentifier window, int x, int y);
    // Asks the window for the help tag at a screen point.
    bool queryHelpTag(WindowIdentifier window, double x, double y, HelpTag& tag);
    // The content's pixel at (x, y), 0xAARRGGBB; 0 outside.
    uint32_t getWindowPixel(WindowIdentifier window, int x, int y);
    bool isWindowResizable(WindowIdentifier window) const;
    bool isWindowModified(WindowIdentifier window) const;
    int getWindowMinContentWidth(WindowIdentifier window) const;
    // The cursor last set: its size (0 x 0 for the arrow) and how often one was set.
    int getWindowCursorWidth(WindowIdentifier window) const;
    int getCursorChangeCount() const { return _cursorChanges; }
    // The tag shown now, nil when none.
    const HelpTag* getShownHelpTag() const { return _isHelpTagShown ? &_shownHelpTag : nullptr; }

private:
    struct Window {
        WindowStyle style;
        bool isVisible = false;
        bool isCollapsed = false;
        bool isModal = false;
        bool isModalLoopStopped = false;
        std::string title;
        bool isModified = false;
        bool isResizable = true;
        ScreenRect content;
        int minWidth = 0;
        int minHeight = 0;
        int cursorWidth = 0;
        InputHandler inputHandler = nullptr;
        void* inputInfo = nullptr;
        WindowHandlers handlers;
        std::shared_ptr<PlatformImageSurface> surface;
        // Surfaces of earlier sizes, kept while the window lives: a drawing
        // context made for one may still hold it.
        std::vector<std::shared_ptr<PlatformImageSurface>> retiredSurfaces;
    };
    Window* findWindow(WindowIdentifier window);
    const Window* findWindow(WindowIdentifier window) const;
    struct AlertAnswer {
        int answer;
        std::function<void()> duringAlert;
    };
    struct Timer {
        double dueTime;
        double interval;
        bool repeats;
        Callback function;
        void* info;
        uint64_t lastTurn;
    };
    bool waitForDescriptor(int timeoutMilliseconds);
    // Fires the earliest timer due at or before endTime; false when none is.
    bool fireNextTimer(double endTime);

    std::mutex _eventsMutex;
    std::deque<Event> _events;
    double _time = 0;
    uint64_t _lastTimer = 0;
    // Each advance or turn is one turn; a 0-second repeating timer fires once per turn.
    uint64_t _turn = 0;
    std::map<uint64_t, Timer> _timers;
    // One flag per active run, innermost last.
    std::deque<bool> _quitRequests;

    ApplicationHandlers _handlers;
    std::map<WindowIdentifier, Window> _windows;
    // Front first.
    std::vector<WindowIdentifier> _windowOrder;
    std::deque<std::function<void()>> _modalSteps;
    int _unstoppedModalLoops = 0;
    std::deque<AlertAnswer> _alertAnswers;
    std::vector<AlertRequest> _shownAlerts;
    int _refusedDismissals = 0;
    std::deque<bool> _inputEvents;
    std::deque<InputEvent> _inputQueue;
    bool _isActive = true;
    ScreenRect _screen{0, 0, 1024, 768};
    ScreenRect _usableScreen{0, 22, 1024, 746};
    bool _isScreenReadable = true;
    double _insets[4] = {0, 22, 0, 0};
    int _cursorChanges = 0;
    HelpTag _shownHelpTag;
    bool _isHelpTagShown = false;
};

} // namespace Platform
