// KTSystemLoadPanel: the small floating window that shows how much of each
// audio cycle the default audio device spends processing, as a bar refreshed
// once a second while the window is visible. There is one per process; the
// application opens it from its show-system-load command.
//
//     KTSystemLoadPanel::systemLoadPanel()->open();
//
// The window is kept when the user closes it, and its timer keeps running; a
// hidden window is not refreshed, so the device is not asked then.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTLabel;
class KTProgressBar;
class KTTimer;

class KTSystemLoadPanel : public KTWindowController {
    KT_DECLARE_CLASS(KTSystemLoadPanel)
public:
    void releaseObjects() override;

    // Made (without a window) on the first call, kept for the process.
    static KTSystemLoadPanel* systemLoadPanel();
    // Stops the timer and forgets the panel (for tests).
    static void _resetSystemLoadPanel();

    // Makes the window when there is none ("_window") and orders it front.
    void open();
    // A floating 244 x 41 window with the label and the bar, and the timer.
    void makeWindow() override;
    // The bar shows the default device's load (0 without a device, and for
    // negative loads); asserts "_deviceBar != 0".
    void update();
    // "KTSystemLoadUpdateAction" refreshes a visible window.
    void handleAction(KTAction* action) override;

    KTProgressBar* getDeviceBar() const { return _deviceBar; }
    KTTimer* getTimer() const { return _timer; }

private:
    KTProgressBar* _deviceBar = nullptr;
    KTTimer* _timer = nullptr;
};

KTObject* _KTNew_KTSystemLoadPanel();
