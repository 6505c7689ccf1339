// KTTimer: work on the main thread's event loop after a delay, once or
// repeatedly: a named action sent to a responder, or a plain function called
// with a user-data pointer. Every fire runs in its own autorelease pool and
// ends with the end-of-event processing of the shared timer event, so a
// timer's work is displayed and its notifications delivered like an event's.
// A valid timer keeps a reference on itself: nobody has to keep a one-shot
// timer, and a repeating one lives until it is invalidated.
//
//     KTTimer::createWithAction(KTSTR("autosave"), document, 60.0, true);
//     KTTimer::createWithFunction(&openQueuedFiles, nullptr, 0, false);
//
// Threads: main thread only; timers install into the current KTEventLoop.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTResponder;

class KTTimer : public KTObject {
    KT_DECLARE_CLASS(KTTimer)
public:
    using Function = void (*)(void* userData);

    // Invalidates a timer that still has a platform timer.
    void releaseObjects() override;

    // Autoreleased; the name and the responder must be given.
    static KTTimer* createWithAction(KTString* actionName, KTResponder* responder, double interval, bool repeats);
    // Autoreleased; the function must be given.
    static KTTimer* createWithFunction(Function function, void* userData, double interval, bool repeats);
    // The same set-up for a timer its maker owns (new, then _initNewObject).
    // Without an event loop to install into, the timer stays valid without a
    // platform timer and "_private != 0" is raised.
    KTTimer* initWithAction(KTString* actionName, KTResponder* responder, double interval, bool repeats);
    KTTimer* initWithFunction(Function function, void* userData, double interval, bool repeats);

    // Runs the timer's work now (the platform timer calls it too): the
    // function when there is one, else the action. A one-shot timer is
    // invalidated first, so it is gone after the fire unless someone keeps
    // it. A raise from the work releases the fire's pool and goes on to the
    // loop's handler.
    void fire();
    // For good; a second call does nothing.
    void invalidate();
    bool isValid() const { return _isValid; }
    bool repeats() const { return _repeats; }

    // From then on no platform fire reaches any timer (the fatal-error
    // handlers call it); installed timers stay installed.
    static void disableTimers();
    static bool areTimersDisabled();
    // Lets tests switch timers on again after disableTimers.
    static void _setTimersDisabled(bool disabled);

private:
    void setUp(double interval);

    uint64_t _private = 0;
    uint64_t _eventLoopSerialNumber = 0;
    bool _isValid = false;
    bool _repeats = false;
    KTString* _actionName = nullptr;
    KTResponder* _responder = nullptr;
    Function _function = nullptr;
    void* _userData = nullptr;
};

KTObject* _KTNew_KTTimer();

// The task clean-up handler registered for each valid timer: invalidates it.
void KTTaskCleanUpTimer(void* timer);
// The platform timer's call: fires the timer unless timers are disabled.
void KTPlatformTimerHandler(void* timer);
