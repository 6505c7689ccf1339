// The audio library's part of the application's start-up: registers every
// audio class so that objects can be created by class name. Runs on the main
// thread after KTFoundationStartUp.
#pragma once

void KTRegisterAudioClasses();
