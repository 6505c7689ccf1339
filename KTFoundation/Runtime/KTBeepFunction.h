// Where KTBeep (KTLog.h) sounds: the user interface installs the display's
// beep at start-up; without one a beep is silent. Tests install a counter.
//
//     KTSetBeepFunction(&beepThroughDisplay);
//
// Threads: set on the main thread before other threads beep.
#pragma once

void KTSetBeepFunction(void (*function)());
