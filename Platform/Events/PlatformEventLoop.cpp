// The wake-up shared by both backends, and the headless loop.
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformMenus.h"

#include "Platform/Graphics/PlatformImageSurface.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

//==============================================================================
// Wake-up

int EventLoop::openWakeUpDescriptor()
{
    _wakeUpDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return _wakeUpDescriptor < 0 ? errno : 0;
}

void EventLoop::closeWakeUpDescriptor()
{
    if (_wakeUpDescriptor >= 0)
        close(_wakeUpDescriptor);
    _wakeUpDescriptor = -1;
}

void EventLoop::setWakeUpHandler(Callback handler, void* info)
{
    _wakeUpHandler = handler;
    _wakeUpInfo = info;
}

bool EventLoop::wakeUp() noexcept
{
    if (_wakeUpDescriptor < 0)
        return false;
    _wakeUpCount.fetch_add(1, std::memory_order_acq_rel);
    // Wake-ups before the next delivery share one write; the counter only
    // saturates after 2^64 - 2 unread writes, and even then stays readable.
    if (!_isWakeUpPending.exchange(true, std::memory_order_acq_rel)) {
        const uint64_t one = 1;
        ssize_t written;
        do
            written = write(_wakeUpDescriptor, &one, sizeof(one));
        while (written < 0 && errno == EINTR);
    }
    return true;
}

bool EventLoop::deliverWakeUp()
{
    if (_wakeUpDescriptor >= 0) {
        uint64_t count = 0;
        (void)!read(_wakeUpDescriptor, &count, sizeof(count));
    }
    // A wake-up posted after this exchange writes the descriptor again and is
    // delivered on the next turn; one posted before it is delivered now.
    if (!_isWakeUpPending.exchange(false, std::memory_order_acq_rel))
        return false;
    if (_wakeUpHandler)
        _wakeUpHandler(_wakeUpInfo);
    return true;
}

//==============================================================================
// Headless loop

HeadlessEventLoop::HeadlessEventLoop() { openWakeUpDescriptor(); }

HeadlessEventLoop::~HeadlessEventLoop() { closeWakeUpDescriptor(); }

void HeadlessEventLoop::postEvent(Event event)
{
    {
        std::lock_guard<std::mutex> guard(_eventsMutex);
        _events.push_back(std::move(event));
    }
    if (getWakeUpDescriptor() >= 0) {
        const uint64_t one = 1;
        (void)!write(getWakeUpDescriptor(), &one, sizeof(one));
    }
}

bool HeadlessEventLoop::waitForDescriptor(int timeoutMilliseconds)
{
    if (getWakeUpDescriptor() < 0)
        return false;
    pollfd descriptor{getWakeUpDescriptor(), POLLIN, 0};
    int ready;
    do
        ready = poll(&descriptor, 1, timeoutMilliseconds);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

uint64_t HeadlessEventLoop::addTimer(double seconds, bool repeats, Callback function, void* info)
{
    const double interval = seconds > 0 ? seconds : 0;
    const uint64_t timer = ++_lastTimer;
    // A 0-second timer added during a turn waits for the next one.
    _timers.emplace(timer, Timer{_time + interval, interval, repeats, function, info, _turn});
    return timer;
}

void HeadlessEventLoop::removeTimer(uint64_t timer) { _timers.erase(timer); }

bool HeadlessEventLoop::fireNextTimer(double endTime)
{
    // Found afresh for every fire: a call may add or remove timers.
    auto next = _timers.end();
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
        const Timer& timer = it->second;
        if (timer.dueTime > endTime)
            continue;
        if (timer.interval == 0 && timer.lastTurn == _turn)
            continue;
        if (next == _timers.end() || timer.dueTime < next->second.dueTime)
            next = it;
    }
    if (next == _timers.end())
        return false;
    const Timer fire = next->second;
    if (fire.dueTime > _time)
        _time = fire.dueTime;
    if (fire.repeats) {
        next->second.dueTime += fire.interval;
        next->second.lastTurn = _turn;
    } else {
        _timers.erase(next);
    }
    fire.function(fire.info);
    return true;
}

int HeadlessEventLoop::advanceTime(double seconds)
{
    ++_turn;
    const double endTime = _time + (seconds > 0 ? seconds : 0);
    int fired = 0;
    while (fireNextTimer(endTime))
        ++fired;
    _time = endTime;
    return fired;
}

int HeadlessEventLoop::runOnce(int timeoutMilliseconds)
{
    if (timeoutMilliseconds != 0 && !isWakeUpPending()) {
        bool hasEvents;
        {
            std::lock_guard<std::mutex> guard(_eventsMutex);
            hasEvents = !_events.empty();
        }
        if (!hasEvents)
            waitForDescriptor(timeoutMilliseconds);
    }
    ++_turn;
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> guard(_eventsMutex);
        events.swap(_events);
    }
    int dispatched = 0;
    for (const Event& event : events) {
        if (event)
            event();
        ++dispatched;
    }
    if (deliverWakeUp())
        ++dispatched;
    while (!_inputQueue.empty()) {
        const InputEvent input = _inputQueue.front();
        _inputQueue.pop_front();
        if (input.kind != InputEvent::ApplicationDeactivated)
            deliverInputEvent(input);
        ++dispatched;
    }
    while (fireNextTimer(_time))
        ++dispatched;
    return dispatched;
}

void HeadlessEventLoop::run()
{
    _quitRequests.push_back(false);
    while (!_quitRequests.back()) {
        if (runOnce(0) > 0)
            continue;
        if (_timers.empty()) {
            runOnce(-1);
            continue;
        }
        double next = _timers.begin()->second.dueTime;
        for (const auto& entry : _timers)
            if (entry.second.dueTime < next)
                next = entry.second.dueTime;
        advanceTime(next - _time);
    }
    _quitRequests.pop_back();
}

void HeadlessEventLoop::quit()
{
    if (!_quitRequests.empty())
        _quitRequests.back() = true;
}

//==============================================================================
// The application's side, headless

void HeadlessEventLoop::simulateActivation(bool active)
{
    _isActive = active;
    if (!active) {
        InputEvent deactivated;
        deactivated.kind = InputEvent::ApplicationDeactivated;
        _inputQueue.push_back(deactivated);
    }
    if (active && _handlers.didActivate)
        _handlers.didActivate(_handlers.info);
    if (!active && _handlers.didDeactivate)
        _handlers.didDeactivate(_handlers.info);
}

void HeadlessEventLoop::simulateOpenFiles(const std::vector<std::string>& paths)
{
    if (_handlers.openFiles)
        _handlers.openFiles(paths, _handlers.info);
}

void HeadlessEventLoop::simulateQuit()
{
    if (_handlers.quit)
        _handlers.quit(_handlers.info);
}

void HeadlessEventLoop::simulateVolume(const std::string& path, bool mounted)
{
    auto handler = mounted ? _handlers.volumeMounted : _handlers.volumeUnmounted;
    if (handler)
        handler(path, _handlers.info);
}

void HeadlessEventLoop::simulateWindowFocus(WindowIdentifier window, bool hasFocus)
{
    if (_handlers.windowFocusChanged)
        _handlers.windowFocusChanged(window, hasFocus, _handlers.info);
}

WindowIdentifier EventLoop::makeWindowIdentifier()
{
    // Process-wide, so that a window of one loop is never taken for another's.
    static std::atomic<WindowIdentifier> last{0};
    return ++last;
}

WindowIdentifier HeadlessEventLoop::createWindow(const WindowStyle& style)
{
    const WindowIdentifier identifier = makeWindowIdentifier();
    Window& window = _windows[identifier];
    window.style = style;
    window.isResizable = style.isResizable;
    window.content = ScreenRect{double(style.contentX), double(style.contentY), double(std::max(1, style.contentWidth)),
        double(std::max(1, style.contentHeight))};
    _windowOrder.push_back(identifier);
    return identifier;
}

void HeadlessEventLoop::destroyWindow(WindowIdentifier window)
{
    _windows.erase(window);
    std::erase(_windowOrder, window);
}

void HeadlessEventLoop::showWindow(WindowIdentifier window)
{
    auto found = _windows.find(window);
    if (found == _windows.end())
        return;
    const bool wasVisible = found->second.isVisible;
    found->second.isVisible = true;
    std::erase(_windowOrder, window);
    _windowOrder.insert(_windowOrder.begin(), window);
    // A window that appears is exposed: its content is drawn.
    if (!wasVisible && found->second.handlers.drawContent)
        found->second.handlers.drawContent(found->second.handlers.info);
}

void HeadlessEventLoop::hideWindow(WindowIdentifier window)
{
    if (auto found = _windows.find(window); found != _windows.end())
        found->second.isVisible = false;
}

bool HeadlessEventLoop::isWindowVisible(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    return found != _windows.end() && found->second.isVisible;
}

bool HeadlessEventLoop::isWindowCollapsed(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    return found != _windows.end() && found->second.isCollapsed;
}

void HeadlessEventLoop::setWindowCollapsed(WindowIdentifier window, bool collapsed)
{
    if (auto found = _windows.find(window); found != _windows.end())
        found->second.isCollapsed = collapsed;
}

void HeadlessEventLoop::setWindowTitle(WindowIdentifier window, const std::string& title)
{
    if (auto found = _windows.find(window); found != _windows.end())
        found->second.title = title;
}

std::string HeadlessEventLoop::getWindowTitle(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    if (found == _windows.end())
        return std::string();
    return found->second.isModified ? "*" + found->second.title : found->second.title;
}

std::vector<WindowIdentifier> HeadlessEventLoop::getWindowsFrontToBack() const { return _windowOrder; }

const WindowStyle* HeadlessEventLoop::getWindowStyle(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    return found == _windows.end() ? nullptr : &found->second.style;
}

void HeadlessEventLoop::runModalLoop(WindowIdentifier window)
{
    auto found = _windows.find(window);
    if (found == _windows.end())
        return;
    found->second.isModal = true;
    found->second.isModalLoopStopped = false;
    for (;;) {
        // A step may destroy the window: look it up again every turn.
        found = _windows.find(window);
        if (found == _windows.end() || found->second.isModalLoopStopped)
            return;
        if (_modalSteps.empty()) {
            ++_unstoppedModalLoops;
            found->second.isModal = false;
            return;
        }
        std::function<void()> step = std::move(_modalSteps.front());
        _modalSteps.pop_front();
        if (step)
            step();
    }
}

void HeadlessEventLoop::quitModalLoop(WindowIdentifier window)
{
    if (auto found = _windows.find(window); found != _windows.end()) {
        found->second.isModal = false;
        found->second.isModalLoopStopped = true;
    }
}

bool HeadlessEventLoop::isWindowModal(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    return found != _windows.end() && found->second.isModal;
}

void HeadlessEventLoop::queueModalStep(std::function<void()> step) { _modalSteps.push_back(std::move(step)); }

int getAnswerOfDismissedAlert(const AlertRequest& request)
{
    switch (request.dismissalAnswer) {
    case AlertDefaultButton:
        return AlertDefaultButton;
    case AlertCancelButton:
        if (!request.cancelButton.empty())
            return AlertCancelButton;
        break;
    case AlertOtherButton:
        if (!request.otherButton.empty())
            return AlertOtherButton;
        break;
    default:
        break;
    }
    return request.cancelButton.empty() && request.otherButton.empty() ? AlertDefaultButton : AlertKeepsOpen;
}

int HeadlessEventLoop::runAlert(const AlertRequest& request)
{
    _shownAlerts.push_back(request);
    for (;;) {
        if (_alertAnswers.empty())
            return AlertDefaultButton;
        AlertAnswer answer = std::move(_alertAnswers.front());
        _alertAnswers.pop_front();
        if (answer.duringAlert)
            answer.duringAlert();
        if (answer.answer == AlertDismissed) {
            const int dismissal = getAnswerOfDismissedAlert(request);
            if (dismissal != AlertKeepsOpen)
                return dismissal;
            ++_refusedDismissals;
            continue;
        }
        // A button the alert does not have cannot be pressed.
        if (answer.answer == AlertCancelButton && request.cancelButton.empty())
            return AlertDefaultButton;
        if (answer.answer == AlertOtherButton && request.otherButton.empty())
            return AlertDefaultButton;
        return answer.answer;
    }
}

void HeadlessEventLoop::queueAlertAnswer(int answer, std::function<void()> duringAlert)
{
    _alertAnswers.push_back(AlertAnswer{answer, std::move(duringAlert)});
}

bool HeadlessEventLoop::takeUserCancelEvent()
{
    if (_inputEvents.empty())
        return false;
    const bool isCancel = _inputEvents.front();
    _inputEvents.pop_front();
    return isCancel;
}


//==============================================================================
// Headless window input, drawing and geometry

HeadlessEventLoop::Window* HeadlessEventLoop::findWindow(WindowIdentifier window)
{
    auto found = _windows.find(window);
    return found == _windows.end() ? nullptr : &found->second;
}

const HeadlessEventLoop::Window* HeadlessEventLoop::findWindow(WindowIdentifier window) const
{
    auto found = _windows.find(window);
    return found == _windows.end() ? nullptr : &found->second;
}

void HeadlessEventLoop::setWindowInputHandler(WindowIdentifier window, InputHandler handler, void* info)
{
    if (Window* record = findWindow(window)) {
        record->inputHandler = handler;
        record->inputInfo = info;
    }
}

void HeadlessEventLoop::setWindowHandlers(WindowIdentifier window, const WindowHandlers& handlers)
{
    if (Window* record = findWindow(window))
        record->handlers = handlers;
}

bool HeadlessEventLoop::deliverInputEvent(const InputEvent& event)
{
    // Key equivalents of the menu bar come before the window's own keys.
    const unsigned held = event.modifiers & (ShiftModifier | ControlModifier | AltModifier | SuperModifier);
    if (event.kind == InputEvent::KeyDown && (held & (ControlModifier | AltModifier | SuperModifier))
        && Menus::shared().performKeyEquivalent(event.keySymbol, held))
        return true;
    Window* record = findWindow(event.window);
    if (!record || !record->inputHandler)
        return false;
    return record->inputHandler(event, record->inputInfo);
}

void HeadlessEventLoop::postInputEvent(const InputEvent& event) { _inputQueue.push_back(event); }

EventLoop::WaitResult HeadlessEventLoop::waitForInputEvent(double timeout, InputEvent& event)
{
    if (_inputQueue.empty() && timeout > 0)
        advanceTime(timeout);
    if (_inputQueue.empty())
        return WaitResult::Timeout;
    event = _inputQueue.front();
    _inputQueue.pop_front();
    return WaitResult::Event;
}

void HeadlessEventLoop::activateApplication(WindowIdentifier window)
{
    showWindow(window);
    if (!_isActive) {
        _isActive = true;
        if (_handlers.didActivate)
            _handlers.didActivate(_handlers.info);
    }
}

EventLoop::DrawingTarget HeadlessEventLoop::getWindowDrawingTarget(WindowIdentifier window)
{
    Window* record = findWindow(window);
    if (!record)
        return {};
    const int width = int(record->content.width);
    const int height = int(record->content.height);
    if (!record->surface || record->surface->getWidth() != width || record->surface->getHeight() != height) {
        if (record->surface)
            record->retiredSurfaces.push_back(record->surface);
        // Opaque white, as a fresh window shows before anything is drawn.
        record->surface = std::make_shared<PlatformImageSurface>(width, height, 255);
    }
    return DrawingTarget{nullptr, record->surface.get()};
}

ScreenRect HeadlessEventLoop::getWindowContentRect(WindowIdentifier window) const
{
    const Window* record = findWindow(window);
    return record ? record->content : ScreenRect{};
}

ScreenRect HeadlessEventLoop::getWindowOuterRect(WindowIdentifier window) const
{
    const Window* record = findWindow(window);
    if (!record)
        return {};
    const ScreenRect& c = record->content;
    return ScreenRect{c.x - _insets[0], c.y - _insets[1], c.width + _insets[0] + _insets[2], c.height + _insets[1] + _insets[3]};
}

void HeadlessEventLoop::setWindowContentSize(WindowIdentifier window, int width, int height)
{
    if (Window* record = findWindow(window)) {
        record->content.width = std::max(1, width);
        record->content.height = std::max(1, height);
    }
}

void HeadlessEventLoop::moveWindowContentTo(WindowIdentifier window, int x, int y)
{
    if (Window* record = findWindow(window)) {
        record->content.x = x;
        record->content.y = y;
    }
}

void HeadlessEventLoop::centerWindow(WindowIdentifier window)
{
    if (Window* record = findWindow(window)) {
        record->content.x = std::floor(_usableScreen.x + (_usableScreen.width - record->content.width) / 2);
        record->content.y = std::floor(_usableScreen.y + (_usableScreen.height - record->content.height) / 2);
    }
}

void HeadlessEventLoop::setWindowResizable(WindowIdentifier window, bool resizable)
{
    if (Window* record = findWindow(window))
        record->isResizable = resizable;
}

bool HeadlessEventLoop::isWindowResizable(WindowIdentifier window) const
{
    const Window* record = findWindow(window);
    return record && record->isResizable;
}

void HeadlessEventLoop::setWindowMinContentSize(WindowIdentifier window, int width, int height)
{
    if (Window* record = findWindow(window)) {
        record->minWidth = width;
        record->minHeight = height;
    }
}

int HeadlessEventLoop::getWindowMinContentWidth(WindowIdentifier window) const
{
    const Window* record = findWindow(window);
    return record ? record->minWidth : 0;
}

bool HeadlessEventLoop::getScreenBounds(WindowIdentifier, ScreenRect& whole, ScreenRect& usable) const
{
    if (!_isScreenReadable)
        return false;
    whole = _screen;
    usable = _usableScreen;
    return true;
}

void HeadlessEventLoop::setScreenBounds(const ScreenRect& whole, const ScreenRect& usable, bool readable)
{
    _screen = whole;
    _usableScreen = usable;
    _isScreenReadable = readable;
}

void HeadlessEventLoop::setFrameInsets(double left, double top, double right, double bottom)
{
    _insets[0] = left;
    _insets[1] = top;
    _insets[2] = right;
    _insets[3] = bottom;
}

void HeadlessEventLoop::setWindowModified(WindowIdentifier window, bool modified)
{
    if (Window* record = findWindow(window))
        record->isModified = modified;
}

bool HeadlessEventLoop::isWindowModified(WindowIdentifier window) const
{
    const Window* record = findWindow(window);
    return record && record->isModified;
}

void HeadlessEventLoop::setWindowCursor(WindowIdentifier window, const CursorImage* image)
{
    if (Window* record = findWindow(window)) {
        record->cursorWidth = image ? image->width : 0;
        ++_cursorChanges;
    }
}

int HeadlessEventLoop::getWindowCursorWidth(WindowIdentifier window) const
{
    const Window* record = findWindow(window);
    return record ? record->cursorWidth : 0;
}

void HeadlessEventLoop::showHelpTag(WindowIdentifier, const HelpTag& tag)
{
    _shownHelpTag = tag;
    _isHelpTagShown = true;
}

void HeadlessEventLoop::hideHelpTag() { _isHelpTagShown = false; }

void HeadlessEventLoop::simulateUserResize(WindowIdentifier window, int width, int height)
{
    Window* record = findWindow(window);
    if (!record)
        return;
    if (record->handlers.boundsChanging)
        record->handlers.boundsChanging(width, height, record->handlers.info);
    record = findWindow(window);
    if (!record)
        return;
    record->content.width = std::max(1, width);
    record->content.height = std::max(1, height);
    if (record->handlers.boundsChanged)
        record->handlers.boundsChanged(BoundsSizeChanged | BoundsUserResize, record->handlers.info);
}

void HeadlessEventLoop::simulateUserMove(WindowIdentifier window, int x, int y)
{
    Window* record = findWindow(window);
    if (!record)
        return;
    record->content.x = x;
    record->content.y = y;
    if (record->handlers.boundsChanged)
        record->handlers.boundsChanged(BoundsOriginChanged, record->handlers.info);
}

bool HeadlessEventLoop::queryHelpTag(WindowIdentifier window, double x, double y, HelpTag& tag)
{
    Window* record = findWindow(window);
    return record && record->handlers.helpTagContent && record->handlers.helpTagContent(x, y, tag, record->handlers.info);
}

uint32_t HeadlessEventLoop::getWindowPixel(WindowIdentifier window, int x, int y)
{
    Window* record = findWindow(window);
    return record && record->surface ? record->surface->getPixel(x, y) : 0;
}

} // namespace Platform
