// Start-up of the audio user interface: registers its classes after the user
// interface's. Processors name their editors by class name only, so every
// editor class is registered here, whether or not code refers to it.
//
//     KTRegisterAudioClasses();
//     KTRegisterUserInterfaceClasses();
//     KTRegisterAudioUserInterfaceClasses();
//
// Threads: main thread, at start-up (calling it again does nothing new).
#pragma once

void KTRegisterAudioUserInterfaceClasses();
