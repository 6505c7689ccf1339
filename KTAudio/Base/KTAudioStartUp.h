// The audio library's part of the application's start-up, run on the main
// thread after KTFoundationStartUp: registers every audio class (start-up
// already does; calling it again changes nothing) and makes the values the
// audio thread reads shared before any audio thread runs.
#pragma once

void KTRegisterAudioClasses();
