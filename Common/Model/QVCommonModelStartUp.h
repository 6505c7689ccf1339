// The family model's part of the application's start-up: registers every
// class of the layer, so that archives and scripts can create them by name.
// Run on the main thread after KTFoundationStartUp.
#pragma once

void QVRegisterCommonModelClasses();
