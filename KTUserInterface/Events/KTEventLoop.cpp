// The main loop of a program with a user interface.
#include "KTUserInterface/Events/KTEventLoop.h"

#include "KTFoundation/Runtime/KTBeepFunction.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Text/PlatformFonts.h"

#include <exception>

static KTEventLoop* gCurrentEventLoop = nullptr;
static uint64_t gLastSerialNumber = 0;
static std::map<uint64_t, KTEventLoop*> gLiveLoops;

struct KTEventLoop::PlatformTimer {
    KTEventLoop* loop;
    uint64_t identifier;
    Callback function;
    void* info;
};

struct KTEventLoop::LoopTimer {
    KTEventLoop* loop;
    uint64_t identifier;
    bool repeats;
    TimerFunction function;
    void* info;
    // Retained: the task's clean-up at termination invalidates every timer,
    // which then lets itself go while the loop still knows it.
    KTRef<KTTimer> timer;
};

KTEventLoop::KTEventLoop(std::unique_ptr<Platform::EventLoop> platformLoop) : _platformLoop(std::move(platformLoop))
{
    KTAssert(_platformLoop != nullptr);
    _serialNumber = ++gLastSerialNumber;
    gLiveLoops.emplace(_serialNumber, this);
    _platformLoop->setWakeUpHandler(&KTEventLoop::wakeUpDidArrive, this);
}

KTEventLoop::~KTEventLoop()
{
    // The desktop's fonts were the display loop's; without it the fixed ones return.
    if (!getHeadlessLoop())
        PlatformTextSetUsesDesktop(false);
    while (!_loopTimers.empty())
        removeTimer(_loopTimers.begin()->first);
    for (auto& entry : _platformTimers)
        _platformLoop->removeTimer(entry.first);
    _platformTimers.clear();
    gLiveLoops.erase(_serialNumber);
    if (gCurrentEventLoop == this) {
        gCurrentEventLoop = nullptr;
        KTEvent::setCurrentEvent(nullptr);
    }
    if (KTMainLoop::getMainLoop() == this)
        KTMainLoop::setMainLoop(nullptr);
}

std::unique_ptr<KTEventLoop> KTEventLoop::createWithDisplay()
{
    std::unique_ptr<Platform::GtkEventLoop> platformLoop = Platform::GtkEventLoop::create();
    if (!platformLoop)
        return nullptr;
    KTSetBeepFunction(&Platform::GtkEventLoop::beep);
    // With a display, the theme's fonts and the font panel are the desktop's.
    PlatformTextSetUsesDesktop(true);
    return std::make_unique<KTEventLoop>(std::move(platformLoop));
}

std::unique_ptr<KTEventLoop> KTEventLoop::createHeadless()
{
    return std::make_unique<KTEventLoop>(std::make_unique<Platform::HeadlessEventLoop>());
}

void KTEventLoop::install()
{
    if (gCurrentEventLoop != this)
        KTEvent::setCurrentEvent(nullptr);
    gCurrentEventLoop = this;
    KTMainLoop::setMainLoop(this);
}

KTEventLoop* KTEventLoop::getCurrentEventLoop() { return gCurrentEventLoop; }

KTEventLoop* KTEventLoop::getEventLoopWithSerialNumber(uint64_t serialNumber)
{
    auto found = gLiveLoops.find(serialNumber);
    return found == gLiveLoops.end() ? nullptr : found->second;
}

Platform::HeadlessEventLoop* KTEventLoop::getHeadlessLoop() const
{
    return dynamic_cast<Platform::HeadlessEventLoop*>(_platformLoop.get());
}

void KTEventLoop::run() { _platformLoop->run(); }
void KTEventLoop::quit() { _platformLoop->quit(); }
int KTEventLoop::getRunDepth() const { return _platformLoop->getRunDepth(); }

//==============================================================================
// The barrier

static void handleLoopException(KTException* exception)
{
    exception->log();
    if (KTApplication* application = KTApplication::getApplication())
        if (KTException* again = KTCatchException([&] { application->handleRunLoopException(exception); }))
            again->log();
}

void KTEventLoop::callFromPlatform(Callback function, void* info) noexcept
{
    try {
        if (KTException* exception = KTCatchException([&] { function(info); }))
            handleLoopException(exception);
    } catch (const KTUncaughtExceptionSignal&) {
        KTLog("Uncaught exception in an event-loop callback");
    } catch (const std::exception& exception) {
        KTLog("C++ exception in an event-loop callback: %s", exception.what());
    } catch (...) {
        KTLog("Unknown C++ exception in an event-loop callback");
    }
}

//==============================================================================
// Wake-up: the distributed-notification event

bool KTEventLoop::wakeUp() noexcept { return _platformLoop->wakeUp(); }

void KTEventLoop::wakeUpDidArrive(void*)
{
    callFromPlatform(
        [](void*) {
            KTRunInAutoreleasePool(1, [] { KTEvent::didDispatchEvent(KTEvent::createDistributedNotificationEvent()); });
        },
        nullptr);
}

//==============================================================================
// Platform timers for KTTimer

uint64_t KTEventLoop::addPlatformTimer(double seconds, bool repeats, Callback function, void* info)
{
    auto record = std::make_unique<PlatformTimer>(PlatformTimer{this, 0, function, info});
    record->identifier = _platformLoop->addTimer(seconds, repeats, &KTEventLoop::platformTimerDidFire, record.get());
    const uint64_t identifier = record->identifier;
    _platformTimers.emplace(identifier, std::move(record));
    return identifier;
}

void KTEventLoop::removePlatformTimer(uint64_t timer)
{
    auto found = _platformTimers.find(timer);
    if (found == _platformTimers.end())
        return;
    _platformLoop->removeTimer(timer);
    _platformTimers.erase(found);
}

void KTEventLoop::platformTimerDidFire(void* info)
{
    // The record may be removed by the call: copy what the call needs.
    auto* record = static_cast<PlatformTimer*>(info);
    callFromPlatform(record->function, record->info);
}

//==============================================================================
// The foundation's timers

uint64_t KTEventLoop::addTimer(double seconds, bool repeats, TimerFunction function, void* info)
{
    KTAssert(function != nullptr);
    const uint64_t identifier = ++_lastLoopTimer;
    auto record = std::make_unique<LoopTimer>(LoopTimer{this, identifier, repeats, function, info, KTRef<KTTimer>()});
    LoopTimer* loopTimer = record.get();
    _loopTimers.emplace(identifier, std::move(record));
    loopTimer->timer = KTRef<KTTimer>::retain(KTTimer::createWithFunction(&KTEventLoop::loopTimerDidFire, loopTimer, seconds, repeats));
    return identifier;
}

void KTEventLoop::removeTimer(uint64_t timer)
{
    auto found = _loopTimers.find(timer);
    if (found == _loopTimers.end())
        return;
    const KTRef<KTTimer> kept = found->second->timer;
    _loopTimers.erase(found);
    if (kept)
        kept->invalidate();
}

void KTEventLoop::loopTimerDidFire(void* info)
{
    auto* record = static_cast<LoopTimer*>(info);
    KTEventLoop* loop = record->loop;
    const TimerFunction function = record->function;
    void* functionInfo = record->info;
    // A one-shot timer is forgotten before it runs: it invalidates itself.
    if (!record->repeats)
        loop->_loopTimers.erase(record->identifier);
    function(functionInfo);
}
