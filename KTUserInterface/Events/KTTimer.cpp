// Timers on the main thread's event loop.
#include "KTUserInterface/Events/KTTimer.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTResponder.h"

// Connects the event loop's platform timers to a named action or a plain function. Both
// initialisers end in setUp, which takes the timer's reference on itself, installs a platform
// timer with the object as user data and registers a clean-up handler with the current task. A
// platform call then travels through KTPlatformTimerHandler to fire, while invalidate undoes each
// part of setUp. The event loop is remembered by serial number instead of by pointer, so a loop
// that can no longer be found is skipped.
KT_IMPLEMENT_CLASS(KTTimer, KTObject)

static bool gTimersDisabled = false;

void KTTimer::disableTimers() { gTimersDisabled = true; }
void KTTimer::_setTimersDisabled(bool disabled) { gTimersDisabled = disabled; }
bool KTTimer::areTimersDisabled() { return gTimersDisabled; }

void KTTimer::releaseObjects()
{
    if (_private)
        invalidate();
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_responder);
    KTObject::releaseObjects();
}

KTTimer* KTTimer::createWithAction(KTString* actionName, KTResponder* responder, double interval, bool repeats)
{
    KTRef<KTTimer> timer = KTRef<KTTimer>::adopt(KTNewObject<KTTimer>());
    timer->initWithAction(actionName, responder, interval, repeats);
    return static_cast<KTTimer*>(timer.detach()->autorelease());
}

KTTimer* KTTimer::createWithFunction(Function function, void* userData, double interval, bool repeats)
{
    KTRef<KTTimer> timer = KTRef<KTTimer>::adopt(KTNewObject<KTTimer>());
    timer->initWithFunction(function, userData, interval, repeats);
    return static_cast<KTTimer*>(timer.detach()->autorelease());
}

KTTimer* KTTimer::initWithAction(KTString* actionName, KTResponder* handler, double interval, bool repeats)
{
    KTAssert(actionName != 0);
    KTAssert(handler != 0);
    _repeats = repeats;
    KTAssign(_actionName, actionName);
    KTAssign(_responder, handler);
    // Cleared because fire runs whichever work is set; a timer set up earlier with a function
    // would otherwise do both.
    _function = nullptr;
    _userData = nullptr;
    setUp(interval);
    return this;
}

KTTimer* KTTimer::initWithFunction(Function func, void* userData, double interval, bool repeats)
{
    KTAssert(func != 0);
    _repeats = repeats;
    _function = func;
    _userData = userData;
    // Clearing the name is enough to switch the action off, since fire needs both name and
    // responder. An earlier responder stays referenced until releaseObjects or another
    // initWithAction.
    KTReleaseAndClear(_actionName);
    setUp(interval);
    return this;
}

void KTTimer::setUp(double interval)
{
    // The reference a valid timer keeps on itself; given up by invalidate.
    if (!_isValid)
        retain();
    // The test above takes a reference only on the change from invalid to valid, so a repeated
    // set-up leaves one reference for the one autorelease in invalidate.
    _isValid = true;
    // Set up again (a function timer made from an action timer): one platform timer.
    if (_private) {
        // The old platform timer belongs to the loop it was installed in, which need not be the
        // current one.
        if (KTEventLoop* loop = KTEventLoop::getEventLoopWithSerialNumber(_eventLoopSerialNumber))
            loop->removePlatformTimer(_private);
        _private = 0;
        KTTask::getCurrentTask()->unregisterCleanUpHandler(&KTTaskCleanUpTimer, this);
    }
    if (KTEventLoop* loop = KTEventLoop::getCurrentEventLoop()) {
        // The loop gets a bare pointer to this object; the self-reference keeps it good until
        // invalidate removes the platform timer.
        _private = loop->addPlatformTimer(interval, _repeats, &KTPlatformTimerHandler, this);
        _eventLoopSerialNumber = loop->getSerialNumber();
    }
    KTAssert(_private != 0);
    KTTask::getCurrentTask()->registerCleanUpHandler(&KTTaskCleanUpTimer, this);
}

void KTPlatformTimerHandler(void* gntimer)
{
    // Only the platform's call is dropped: a repeating timer stays installed, and a direct call to
    // fire still works.
    if (gTimersDisabled)
        return;
    KTAssert(gntimer != 0);
    static_cast<KTTimer*>(gntimer)->fire();
}

void KTTaskCleanUpTimer(void* timer) { static_cast<KTTimer*>(timer)->invalidate(); }

void KTTimer::fire()
{
    if (!_isValid)
        return;
    KTRunInAutoreleasePool(10, [this] {
        // The self-reference goes into this pool: the timer lives to the end of the fire.
        if (!_repeats)
            invalidate();
        if (_responder && _actionName) {
            KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
            action->setName(_actionName);
            _responder->handleAction(action.get());
        }
        if (_function)
            _function(_userData);
        // Reached only when the work returns; a raise skips it.
        KTEvent::didDispatchEvent(KTEvent::createTimerEvent());
    });
}

void KTTimer::invalidate()
{
    // Read before the flag is cleared, so only the call that ends the validity gives up the
    // self-reference.
    const bool wasValid = _isValid;
    _isValid = false;
    if (_private) {
        if (KTEventLoop* loop = KTEventLoop::getEventLoopWithSerialNumber(_eventLoopSerialNumber))
            loop->removePlatformTimer(_private);
        _private = 0;
    }
    KTTask::getCurrentTask()->unregisterCleanUpHandler(&KTTaskCleanUpTimer, this);
    // Autoreleased and not released at once, because fire still reads the members after
    // invalidating a one-shot timer.
    if (wasValid)
        autorelease();
}
