/*
 * Sets up and tears down the main loop and application a test runs on, and writes what they do as
 * text lines into one shared journal. The recording application, the run-loop observers and the
 * notification observer all append there, so a test can check the order of calls across them. The
 * scopes depend on order: a StateRecorder registers with whichever loop is current, so it belongs
 * inside the life of a HeadlessLoopScope. Choosing a pull-down item works by computing where its
 * cell will be and queuing pointer input before the press.
 */
#include "KTUITestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

std::vector<std::string>& testJournal()
{
    // One journal serves the whole process, made at the first call; entries stay until someone
    // clears the returned reference.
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

// _previous is declared before _loop, so the old main loop is read before the headless one is
// created.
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
    // Needed even after install(): a previous loop that is null or no KTEventLoop fails the cast
    // and is restored only here.
    KTMainLoop::setMainLoop(_previous);
}

KT_IMPLEMENT_CLASS(TestRecordingApplication, KTApplication)

void TestRecordingApplication::didDispatchEvents()
{
    testJournal().push_back("didDispatchEvents");
    if (raisesInDidDispatchEvents) {
        // Cleared before raising, since the raise leaves the method; otherwise every later
        // dispatch would raise too.
        raisesInDidDispatchEvents = false;
        KTException::raiseFormat(KTSTR("TestException"), "raised in didDispatchEvents");
    }
}

void TestRecordingApplication::displayWindowsIfNeeded()
{
    // The base class is not called, so a display request is only recorded and counted.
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
    // An exception without a reason still adds an empty string, so the list's size stays the
    // number of exceptions handled.
    runLoopExceptions.push_back(exception->getReason() ? exception->getReason()->getCString() : "");
}

RecordingApplicationScope::RecordingApplicationScope() : _application(KTNewObject<TestRecordingApplication>())
{
    // Runs after the application is made, so entries written earlier, even during its
    // construction, are dropped.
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
        // Unregisters from the loop current now, so the loop of the constructor must still be
        // installed.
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

bool choosePullDownItem(Platform::HeadlessEventLoop* loop, KTPullDownButton* button, const std::string& title)
{
    KTMenu* menu = button ? button->getMenu() : nullptr;
    KTWindow* window = button ? button->getEffectiveWindow() : nullptr;
    KTRootView* root = button ? button->getRootView() : nullptr;
    if (!menu || !window || !root)
        return false;
    // The menu opens with its top left corner at the button's bottom left
    // corner, its cells in the appearance's system font.
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    const _KTRect bounds = button->getBounds();
    const _KTPoint anchor = button->transformPointToScreen(KTMakePoint(bounds.x, bounds.y + bounds.height - 1));
    float top = std::floor(anchor.y);
    for (int i = 0; i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        const float height = appearance->getMenuCellSize(item->getTitle(), appearance->getSystemFont(), false).height;
        // An untitled item never matches, but its height still moves top down. With top at 100 and
        // cells 20 high, the third item starts at 140 and is aimed at y 150. Of equal titles the
        // first wins.
        if (!item->getTitle() || title != item->getTitle()->getCString()) {
            top += height;
            continue;
        }
        Platform::InputEvent record;
        record.window = window->getPrivate();
        record.x = std::floor(anchor.x) + 12;
        record.y = top + height / 2;
        record.button = Platform::PrimaryButton;
        // The move and the release are queued before the press is dispatched, because the press
        // starts the menu's own run, which takes its input from the loop; posted afterwards, they
        // would come too late for it.
        record.kind = Platform::InputEvent::MouseMoved;
        loop->postInputEvent(record);
        record.kind = Platform::InputEvent::MouseUp;
        loop->postInputEvent(record);
        const _KTPoint onButton = button->transformPointToScreen(KTMakePoint(bounds.width / 2, bounds.height / 2));
        root->dispatchEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, onButton, 1, KTPrimaryMouseButton, 0));
        return menu->getSelectedItem() == item;
    }
    return false;
}
