#include "KTUITestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

std::vector<std::string>& testJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// What the default center queued for its idle time is delivered before a
// test's loop starts and before it ends: a notification one test queued never
// reaches the observers of the next.
static void deliverQueuedNotifications()
{
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
}

HeadlessLoopScope::HeadlessLoopScope() : _previous(KTMainLoop::getMainLoop()), _loop(KTEventLoop::createHeadless())
{
    deliverQueuedNotifications();
    _loop->install();
}

HeadlessLoopScope::~HeadlessLoopScope()
{
    deliverQueuedNotifications();
    _loop.reset();
    // The loop installed before this one was the current event loop too.
    if (auto* previousLoop = dynamic_cast<KTEventLoop*>(_previous))
        previousLoop->install();
    KTMainLoop::setMainLoop(_previous);
}

KT_IMPLEMENT_CLASS(TestRecordingApplication, KTApplication)

void TestRecordingApplication::didDispatchEvents()
{
    testJournal().push_back("didDispatchEvents");
    if (raisesInDidDispatchEvents) {
        raisesInDidDispatchEvents = false;
        KTException::raiseFormat(KTSTR("TestException"), "raised in didDispatchEvents");
    }
}

void TestRecordingApplication::displayWindowsIfNeeded()
{
    testJournal().push_back("display");
    ++displayCount;
}

void TestRecordingApplication::willWaitForNextEvent()
{
    testJournal().push_back("idle");
    ++idleCount;
    KTApplication::willWaitForNextEvent();
}

void TestRecordingApplication::handleRunLoopException(KTException* exception)
{
    runLoopExceptions.push_back(exception->getReason() ? exception->getReason()->getCString() : "");
}

RecordingApplicationScope::RecordingApplicationScope() : _application(KTNewObject<TestRecordingApplication>())
{
    testJournal().clear();
}

RecordingApplicationScope::~RecordingApplicationScope() { _application->release(); }

static void recordState(KTRunLoopObserver*, KTRunLoopState state) { testJournal().push_back("state " + std::to_string(state)); }

StateRecorder::StateRecorder()
{
    for (int state = 0; state < KTRunLoopStateCount; ++state) {
        KTRunLoopObserver* observer = KTNewObject<KTRunLoopObserver>();
        observer->setObservedState(state);
        observer->setIsRepeating(true);
        observer->setHandler(&recordState);
        observer->registerWithCurrentEventLoop();
        _observers.push_back(observer);
    }
}

StateRecorder::~StateRecorder()
{
    for (KTRunLoopObserver* observer : _observers) {
        observer->unregisterFromCurrentEventLoop();
        observer->release();
    }
}

KT_IMPLEMENT_CLASS(TestNotificationObserver, KTObject)

void TestNotificationObserver::handleNotification(KTNotification* notification)
{
    ++count;
    testJournal().push_back(std::string("notification ") + notification->getName()->getCString());
}
