// TZDrawFrame: a bevelled frame around a rectangle in the current graphics
// context, one pixel wide. Style 1 looks raised, style 2 sunken, style 0 is
// a plain black outline; any other style draws nothing.
//
//     TZDrawFrame(KTMakeRect(10, 10, 80, 20), TZFrameRaised);
//
// Threads: main thread only, as drawing is.
#pragma once

#include "KTFoundation/Runtime/KTGeometry.h"

enum : int {
    TZFramePlain = 0,
    TZFrameRaised = 1,
    TZFrameSunken = 2,
};

void TZDrawFrame(_KTRect rect, int style);
