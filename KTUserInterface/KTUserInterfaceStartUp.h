// The user-interface library's part of the application's start-up, run on the
// main thread after KTFoundationStartUp: registers every user-interface class
// (start-up already does; calling it again changes nothing).
#pragma once

void KTRegisterUserInterfaceClasses();
