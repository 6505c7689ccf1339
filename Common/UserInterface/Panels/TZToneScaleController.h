// TZToneScaleController: the family's tone-scale panel, one floating window
// per process that shows and edits the current tone scale. The melody views
// ask the shared controller to show the scale of the melody that became
// current; while the panel has no window that is nothing to do.
//
//     TZToneScaleController::si()->displayCurrentScale();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Windows/KTWindowController.h"

class TZToneScaleController : public KTWindowController {
    KT_DECLARE_CLASS(TZToneScaleController)
public:
    // The shared controller, made and initialised on the first call (without
    // a window), kept for the life of the program.
    static TZToneScaleController* si();

    // Redisplays the controls from the current scale; nothing without a window.
    virtual void displayCurrentScale();
};

KTObject* _KTNew_TZToneScaleController();
