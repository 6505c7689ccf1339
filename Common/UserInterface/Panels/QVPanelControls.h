// What the family's code-built panels share when they place their controls.
//
//     KTButton* reset = QVAddControlToWindow<KTButton>(window, KTMakeRect(20, 30, 100, 20));
//     ...
//     reset->release();    // or kept as a member and released with the panel
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Windows/KTWindow.h"

// A new control of the class at the frame, added to the window; the caller
// owns the reference it is made with.
template <class T>
T* QVAddControlToWindow(KTWindow* window, _KTRect frame)
{
    T* control = KTNewObject<T>();
    control->setFrame(frame);
    window->addView(control);
    return control;
}
