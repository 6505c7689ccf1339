// KTProgressPanel: the one shared panel that long operations of the main
// thread show while they run: a line of text, a progress bar and the hint that
// Escape cancels. The operation keeps the main thread; every update redraws
// the panel at once and looks for an Escape press, which the operation then
// reads as a stop request. The panel also follows the coding progress of
// unarchivers and, while open, the launch progress of the application.
//
//     KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
//     panel->open();
//     for (int i = 0; i < count && !panel->shouldStop(); ++i) {
//         work(i);
//         panel->setProgress(float(i) / count);     // redraws and polls Escape
//     }
//     panel->close();                                // each open needs its close
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTLabel;
class KTProgressBar;

class KTProgressPanel : public KTWindowController {
    KT_DECLARE_CLASS(KTProgressPanel)
public:
    // Leaves every notification and lets go of the label and the bar.
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    // "performCancel" asks the operation to stop; other actions are ignored.
    void handleAction(KTAction* action) override;
    // Style 13, 300 x 108 (72 without cancel), not sizable, centred.
    void makeWindow() override;

    // Made on first request, kept for the life of the process.
    static KTProgressPanel* getProgressPanel();
    // The shared panel when one was made, else nil (never makes one).
    static KTProgressPanel* getExistingProgressPanel();
    // Replaces the shared panel (retained); nil lets the next request make
    // one. Headless tests give each event loop a panel of its own.
    static void setProgressPanel(KTProgressPanel* panel);

    // Shows the panel and raises the application's panel level; clears the stop request.
    void open();
    // 0 opens at once; otherwise the delay is recorded and nothing is shown
    // while it is (updates draw nothing meanwhile).
    void openDelayed(double seconds);
    // Lowers the panel level and hides the window.
    void close() override;
    // Lowers the panel level at once and hides the window after the delay;
    // updates in between draw but poll no events.
    void closeDelayed(double seconds);

    void setTitle(KTString* title);
    void setText(KTString* text);
    // Changes of 0.005 or less are not drawn.
    void setProgress(float value);
    void setCancelEnabled(bool enabled);
    bool isCancelEnabled() const { return _isCancelEnabled; }
    bool shouldStop() const { return _shouldStop; }
    bool isVisible();
    bool isClosing() const { return _isClosing; }
    KTLabel* getTextLabel() const { return _textLabel; }
    KTProgressBar* getProgressBar() const { return _progressBar; }

    // The delayed close's end.
    void _closeAfterDelay();

private:
    void makeWindowIfNeeded();
    void _sync();

    KTLabel* _textLabel = nullptr;
    KTProgressBar* _progressBar = nullptr;
    double _openDelay = 0;
    float _lastProgress = 0;
    bool _isCancelEnabled = true;
    bool _shouldStop = false;
    bool _isClosing = false;
};

KTObject* _KTNew_KTProgressPanel();
