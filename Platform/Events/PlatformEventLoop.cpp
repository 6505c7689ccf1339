// The wake-up shared by both backends, and the headless loop.
#include "Platform/Events/PlatformEventLoop.h"

#include <cerrno>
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

} // namespace Platform
