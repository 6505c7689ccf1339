// The shared model's part of the application's start-up: registers the class
// descriptions of the model layer, so that archives and scripts can create its
// objects by class name. Run on the main thread after KTFoundationStartUp.
#pragma once

void QVRegisterCommonModelClasses();
