// Run-loop observers and the delegate interface.
#include "KTFoundation/Threads/KTRunLoopObserver.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"

KT_IMPLEMENT_CLASS(KTRunLoopObserver, KTObject)

static KTRunLoopObserver::RegistrationFunction gRegisterFunction = nullptr;
// Both stay null until the loop installs them; registering then returns early and leaves
// isRegistered() false.
static KTRunLoopObserver::RegistrationFunction gUnregisterFunction = nullptr;

// Empty default, so a class can mix in the interface without overriding it.
void KTRunLoopObserverDelegate::runLoopSwitchesState(KTRunLoopObserver*, KTRunLoopState) {}

void KTRunLoopObserver::_setRunLoopRegistationFunctions(RegistrationFunction registerFunction, RegistrationFunction unregisterFunction)
{
    gRegisterFunction = registerFunction;
    gUnregisterFunction = unregisterFunction;
}

void KTRunLoopObserver::initObject()
{
    KTObject::initObject();
    // The field itself defaults to false; repeating is switched on here, during initialisation.
    _isRepeating = true;
}

void KTRunLoopObserver::releaseObjects()
{
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_delegate);
    KTObject::releaseObjects();
}

void KTRunLoopObserver::setObservedState(KTRunLoopState state)
{
    KTAssert(!isRegistered());
    _observedState = state;
}

void KTRunLoopObserver::setDelegate(KTRunLoopObserverDelegate* delegate)
{
    // The delegate interface is not a KTObject, so this casts across to the object's KTObject
    // side, which can be retained. A delegate without that side gives null and fails the assertion
    // below.
    KTObject* object = delegate ? dynamic_cast<KTObject*>(delegate) : nullptr;
    KTAssert(!delegate || object);
    KTAssign(_delegate, object);
}

KTRunLoopObserverDelegate* KTRunLoopObserver::getDelegate()
{
    // Casts back from the retained KTObject to the interface that setDelegate was given.
    return _delegate ? dynamic_cast<KTRunLoopObserverDelegate*>(_delegate) : nullptr;
}

KTDictionary* KTRunLoopObserver::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}

void KTRunLoopObserver::registerWithCurrentEventLoop()
{
    if (!gRegisterFunction)
        return;
    gRegisterFunction(this);
    _isRegistered = true;
}

void KTRunLoopObserver::unregisterFromCurrentEventLoop()
{
    // The loop treats removing an observer it does not hold as fatal, and a
    // non-repeating observer has already left when it fired.
    if (!gUnregisterFunction || !isRegistered())
        return;
    // Cleared before the call because the loop may drop the last reference to this observer, after
    // which its fields must not be touched.
    _isRegistered = false;
    gUnregisterFunction(this);
}

void KTRunLoopObserver::registerWithCurrentEventLoopBeforeObserver(KTRunLoopObserver*)
{
    KTNotImplemented("registerWithCurrentEventLoopBeforeObserver", "KTFoundation/KTRunLoopObserver");
}

void KTRunLoopObserver::registerWithCurrentEventLoopAfterObserver(KTRunLoopObserver*)
{
    KTNotImplemented("registerWithCurrentEventLoopAfterObserver", "KTFoundation/KTRunLoopObserver");
}

// Delegate and handler run first, and only then is _isRepeating read, so a callback can still
// decide whether this call is the last one.
void KTRunLoopObserver::runLoopSwitchesState(KTRunLoopState state)
{
    // Unregistering below may drop the loop's reference to this observer.
    KTRef<KTRunLoopObserver> keep = KTRef<KTRunLoopObserver>::retain(this);
    if (KTRunLoopObserverDelegate* delegate = getDelegate())
        delegate->runLoopSwitchesState(this, state);
    if (_handler)
        _handler(this, state);
    if (_isRepeating)
        return;
    // A one-shot observer gives up its delegate even when it is no longer registered, which ends
    // any retain cycle between the two.
    KTReleaseAndClear(_delegate);
    // The flag is checked again because a callback may already have unregistered the observer, and
    // removing it twice is fatal in the loop.
    if (gUnregisterFunction && _isRegistered) {
        _isRegistered = false;
        gUnregisterFunction(this);
    }
}
