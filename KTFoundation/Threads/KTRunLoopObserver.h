// KTRunLoopObserver: lets an object be called at one chosen point of the work
// the main loop does after every dispatched event, once or every time. The
// observer knows nothing of the loop: the loop installs two registration
// functions at start-up (KTMainLoop keeps the ten state lists), and without
// them registering does nothing and the observer is never called.
//
//     KTRunLoopObserver* observer = KTNewObject<KTRunLoopObserver>();
//     observer->setObservedState(KTRunLoopStateWillCheckRedisplay);
//     observer->setDelegate(this);              // a KTRunLoopObserverDelegate
//     observer->registerWithCurrentEventLoop();
//     ...
//     observer->unregisterFromCurrentEventLoop();
//     observer->release();
//
// Threads: main thread only; nothing is locked.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTRunLoopObserver;

// The points of the after-event work, in the order the loop passes them.
using KTRunLoopState = int;
enum : int {
    KTRunLoopStateDidDispatchEvent = 0,
    KTRunLoopStateDidDispatchEvents = 1,
    KTRunLoopStateWillFireNotifications = 2, // only when notifications are queued
    KTRunLoopStateDidFireNotifications = 3,
    KTRunLoopStateWillCheckRedisplay = 4,    // not after a cross-thread notification event
    KTRunLoopStateWillRedisplay = 5,         // only when some window needs it
    KTRunLoopStateDidRedisplay = 6,
    KTRunLoopStateWillDrainPool = 7,
    KTRunLoopStateDidDrainPool = 8,
    KTRunLoopStateWillWait = 9,
    KTRunLoopStateCount = 10,
};

// Mixed into model and view classes beside KTObject; only such objects can be
// delegates, because the observer retains its delegate through its KTObject.
class KTRunLoopObserverDelegate {
public:
    virtual ~KTRunLoopObserverDelegate() = default;
    virtual void runLoopSwitchesState(KTRunLoopObserver* observer, KTRunLoopState state);
};

class KTRunLoopObserver : public KTObject {
    KT_DECLARE_CLASS(KTRunLoopObserver)
public:
    using Handler = void (*)(KTRunLoopObserver* observer, KTRunLoopState state);
    using RegistrationFunction = void (*)(KTRunLoopObserver* observer);

    void initObject() override;
    // Does not unregister: owners unregister before they release.
    void releaseObjects() override;

    // Asserts that the observer is not registered: the loop finds it again by
    // its state when it unregisters.
    void setObservedState(KTRunLoopState state);
    KTRunLoopState getObservedState() const { return _observedState; }
    bool isRegistered() const { return _isRegistered; }
    // Retained; nil allowed.
    void setDelegate(KTRunLoopObserverDelegate* delegate);
    KTRunLoopObserverDelegate* getDelegate();
    void setHandler(Handler handler) { _handler = handler; }
    Handler getHandler() const { return _handler; }
    // True after initialisation; a non-repeating observer unregisters itself
    // and lets go of its delegate after its first call.
    void setIsRepeating(bool isRepeating) { _isRepeating = isRepeating; }
    bool isRepeating() const { return _isRepeating; }
    // Created empty on the first call.
    KTDictionary* getUserInfo();

    void registerWithCurrentEventLoop();
    // Nothing for an observer that is not registered (one that fired once
    // already unregistered itself).
    void unregisterFromCurrentEventLoop();
    // Not provided: both raise "KTNotImplementedException".
    void registerWithCurrentEventLoopBeforeObserver(KTRunLoopObserver* other);
    void registerWithCurrentEventLoopAfterObserver(KTRunLoopObserver* other);

    // Called by the loop at the observed state: the delegate first, then the
    // handler.
    void runLoopSwitchesState(KTRunLoopState state);

    static void _setRunLoopRegistationFunctions(RegistrationFunction registerFunction, RegistrationFunction unregisterFunction);

private:
    KTRunLoopState _observedState = 0;
    Handler _handler = nullptr;
    KTObject* _delegate = nullptr;
    bool _isRepeating = false;
    bool _isRegistered = false;
    KTDictionary* _userInfo = nullptr;
};

KTObject* _KTNew_KTRunLoopObserver();
