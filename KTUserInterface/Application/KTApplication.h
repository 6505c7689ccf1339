// KTApplication: the application singleton at the top of every responder
// chain. This is the part the event core calls after every event (its
// didDispatchEvents, the redisplay of windows, the idle step), the counters of
// running platform panels and modal windows that hold that work back, and the
// handling of exceptions that reach the event loop. A program's application
// class derives from it and overrides what it needs.
//
//     KTApplication* application = KTNewObject<OVStandAloneApplication>();   // becomes the singleton
//     KTApplication::getApplication()->didDispatchEvents();
//
// Threads: main thread only; the panel level is a plain counter.
#pragma once

#include "KTUserInterface/Responders/KTResponder.h"

class KTException;
class KTWindow;

class KTApplication : public KTResponder {
    KT_DECLARE_CLASS(KTApplication)
public:
    // The first application made becomes the singleton until it is deleted.
    KTApplication();
    ~KTApplication() override;
    void initObject() override;
    void releaseObjects() override;

    static KTApplication* getApplication();

    virtual bool isUserInterfaceDesigner();

    //==============================================================================
    // The application's part of the work after every event

    // Called after every dispatched event; nothing in the base class.
    virtual void didDispatchEvents();
    // Whether windows may need display; always asked before displaying.
    static bool needsToDisplayWindows();
    // Displays the open windows that need it, inside a pool of its own.
    virtual void displayWindowsIfNeeded();
    // The idle step, only while no panel and no modal window runs: closes the
    // current undo step.
    virtual void willWaitForNextEvent();

    //==============================================================================
    // Panels and modal windows

    // Platform panels (alerts, open and save panels, the progress panel)
    // running now; while above 0 the idle work after events waits.
    int getPanelLevel() const { return _panelLevel; }
    void raisePanelLevel() { ++_panelLevel; }
    void lowerPanelLevel();
    // The innermost window running a modal loop, or nil.
    KTWindow* getModalWindow();

    //==============================================================================
    // Failures

    // An exception that reached the event loop: the alert "Runloop Error"
    // with its name and reason, then the end of the process.
    virtual void handleRunLoopException(KTException* exception);

private:
    KTList* _modalWindows = nullptr;
    KTList* _documents = nullptr;
    int _panelLevel = 0;
};

KTObject* _KTNew_KTApplication();
