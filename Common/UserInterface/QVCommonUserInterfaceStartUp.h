// Start-up of the product family's shared user interface: registers its
// classes after the shared model's, then the representation types.
//
//     QVRegisterCommonModelClasses();
//     QVRegisterCommonUserInterfaceClasses();
//
// Threads: main thread, once, at start-up.
#pragma once

void QVRegisterCommonUserInterfaceClasses();
