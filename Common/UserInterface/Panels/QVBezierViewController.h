// QVBezierViewController: the developer window "Bezier" that shows a
// melody's time curves (QVBezierView) in a zoomable scroll view with its
// two envelope rulers. The melody is handed over explicitly.
//
//     QVBezierViewController* bezier = QVBezierViewController::si();
//     bezier->activate();
//     bezier->showBezierWindow();
//     bezier->setMelody(melody);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class QVBezierView;
class QVMelody;

class QVBezierViewController : public KTWindowController {
    KT_DECLARE_CLASS(QVBezierViewController)
public:
    // Made on first use, without a window.
    static QVBezierViewController* si();

    void releaseObjects() override;
    void makeWindow() override;

    // Builds a new window and view; those of an earlier activation are
    // closed and let go first.
    void activate();
    void showBezierWindow();
    // Ignored before the first activation.
    void setMelody(QVMelody* melody);

    bool isActivated() const { return _activated; }
    QVBezierView* getBezierView() const { return _bezierView; }

private:
    QVBezierView* _bezierView = nullptr;
    bool _activated = false;
};

KTObject* _KTNew_QVBezierViewController();
