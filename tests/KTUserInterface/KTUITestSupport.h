// What the user-interface tests share: a headless event loop installed for
// the length of a test, an application that records what the event core asks
// of it, run-loop observers that record the states passed, and an observer
// of notifications.
#pragma once

#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KTPullDownButton;

// Chooses the item with the title from the pull-down as a user does on the
// headless loop: the button's window delivers a click on it, the button's own
// menu run follows the pointer onto the item and takes its release there,
// and the item sends its action. Answers whether the item became the menu's
// selected item (false when the button is in no window or has no such item).
bool choosePullDownItem(Platform::HeadlessEventLoop* loop, KTPullDownButton* button, const std::string& title);

// The main thread's loop for one test: headless, timers on a clock the test advances.
class HeadlessLoopScope {
public:
    HeadlessLoopScope();
    ~HeadlessLoopScope();
    KTEventLoop* get() const { return _loop.get(); }
    Platform::HeadlessEventLoop* headless() const { return _loop->getHeadlessLoop(); }
    int advanceTime(double seconds) { return headless()->advanceTime(seconds); }

private:
    KTMainLoop* _previous;
    std::unique_ptr<KTEventLoop> _loop;
};

// The journal every recorder below writes to, in call order.
std::vector<std::string>& testJournal();

class TestRecordingApplication : public KTApplication {
    KT_DECLARE_CLASS(TestRecordingApplication)
public:
    void didDispatchEvents() override;
    void displayWindowsIfNeeded() override;
    void willWaitForNextEvent() override;
    void handleRunLoopException(KTException* exception) override;

    int displayCount = 0;
    int idleCount = 0;
    // Raised once by the next didDispatchEvents.
    bool raisesInDidDispatchEvents = false;
    std::vector<std::string> runLoopExceptions;

    // Counts the changes of the global selection it is told of.
    void gobalSelectionDidChange() override
    {
        ++selectionChangeCount;
        KTApplication::gobalSelectionDidChange();
    }
    int selectionChangeCount = 0;

    // The document a test's opening makes; the base class's nil without one.
    KTDocument* createNewDocument() override { return makesDocument ? makesDocument() : KTApplication::createNewDocument(); }
    std::function<KTDocument*()> makesDocument;
};

// The application for one test; the singleton while it lives.
class RecordingApplicationScope {
public:
    RecordingApplicationScope();
    ~RecordingApplicationScope();
    TestRecordingApplication* operator->() const { return _application; }
    TestRecordingApplication* get() const { return _application; }

private:
    TestRecordingApplication* _application;
};

// One observer per run-loop state, writing "state N" to the journal.
class StateRecorder {
public:
    StateRecorder();
    ~StateRecorder();

private:
    std::vector<KTRunLoopObserver*> _observers;
};

// Writes "notification <name>" to the journal and counts.
class TestNotificationObserver : public KTObject {
    KT_DECLARE_CLASS(TestNotificationObserver)
public:
    void handleNotification(KTNotification* notification) override;
    int count = 0;
};
